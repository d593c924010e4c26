// Entry point: the command-line options, then the terminal and the program's run.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/shell.h"
#include "app/startup_settings.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // Options and the commands that run without the screen, so they work in scripts.
  const char* catalog = nullptr;
  int code = app::RunCommandLine(argc, argv, catalog);
  if (code != app::kStartScreen) return code;

  std::string error;
  std::string catalogPath = catalog != nullptr ? catalog : "";
  if (catalog != nullptr && !app::FitCatalogArgument(catalogPath, error)) {
    std::fprintf(stderr, "corvinal: %s\n", error.c_str());
    return app::kExitUsage;
  }
  if (!platform::StartTerminal(error)) {
    std::fprintf(stderr, "corvinal: %s\n", error.c_str());
    return 1;
  }
  char* args[] = {argv[0], catalog != nullptr ? catalogPath.data() : nullptr, nullptr};
  return app::RunProgram(catalog != nullptr ? 2 : 1, args);
}
