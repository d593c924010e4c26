// The command line: the options, and the commands that work on a catalog without the
// screen (CSV export and import, reports, search, backup, statistics, check and repair),
// so that a collection can be moved in and out and looked after from a shell script.
#pragma once

#include <cstdio>

namespace app {

// Exit codes of the commands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the action failed: nothing (or, for --check, damage) done
constexpr int kExitUsage = 2;   // a usage error, or the catalog could not be opened or is in use
// RunCommandLine's answer when no command was given: the screen program is to run.
constexpr int kStartScreen = -1;

// Parses the options (getopt_long) and runs the one action they name, writing its output
// to `out` and messages ("corvinal: ...") to `err`; FILE "-" is standard input or `out`.
// Sets up the drive map first (a bad CORVINAL_DRIVES is a usage error). Returns the exit
// code, or kStartScreen with `catalog` the catalog argument (nullptr: none) when no action
// was named. Never starts the screen.
int RunCommandLine(int argc, char** argv, const char*& catalog, std::FILE* out = stdout,
                   std::FILE* err = stderr);

}  // namespace app
