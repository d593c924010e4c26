// The catalog's drive, directory and base name at start-up, from the file system's current
// drive and directory and the optional command-line argument.
#pragma once

#include <string>

namespace app {

// Clears NewEntryMode, FilesOpen, AlternateMode and EscapePressed and sets Drive,
// Directory and DataName of ProgramState: from the current drive and its current
// directory, or, when argv[1] is given, from that path to the data file (its extension
// replaced by ".DAT"; a trailing "\" or a bare drive completed with "StampFil.DAT").
// An argument beginning with "/" is a host path, read as the same path on drive Z:;
// "/" also separates directories elsewhere in the argument. Cannot fail: a path that
// leads nowhere only names a data file that will not be found.
void LoadStartupSettings(int argc, char** argv);

// Makes the catalog argument fit the 64 characters of the catalog path without naming
// another file. A path that fits stays as it is. One whose directory is longer (a deep
// host path) has that directory mapped to a free drive letter for the run and becomes
// "X:\" and its file name. False with a message in `error` when the directory does not
// exist or no drive letter is free.
bool FitCatalogArgument(std::string& arg, std::string& error);

}  // namespace app
