// Entry point: the command-line options, then the terminal and the program's run.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/check_repair.h"
#include "app/shell.h"
#include "corvinal_version.h"
#include "platform/dosfs.h"
#include "platform/terminal.h"

namespace {

constexpr const char* kUsageText =
    "Usage: corvinal [CATALOG]\n"
    "       corvinal --check [CATALOG] | --repair [CATALOG]\n"
    "       corvinal --help | --version\n"
    "\n"
    "Corvinal keeps the catalog and inventory of a stamp collection in a full-screen\n"
    "terminal of at least 80 x 25 characters.\n"
    "\n"
    "CATALOG  the catalog's data file, for example C:\\STAMPS\\MYCOLL.DAT or\n"
    "         /home/ann/mycoll.dat; without it the catalog is StampFil.DAT in the\n"
    "         current directory. Its index files (.IN1, .IN2) lie beside it.\n"
    "\n"
    "--check   verifies the catalog's files without changing them: exit code 0 when\n"
    "          they are consistent, 1 when problems were found, 2 when the catalog\n"
    "          cannot be opened\n"
    "--repair  copies the three files to dated .bak files beside them, then rebuilds\n"
    "          the free list and both indexes from the listings\n"
    "\n"
    "Main menu keys:\n"
    "  1  View a stamp catalog listing      5  Print or display a report\n"
    "  2  Add a stamp catalog listing       6  Utilities\n"
    "  3  Update a stamp catalog listing    7  Switch catalog (primary/alternate)\n"
    "  4  Delete a stamp catalog listing    8  Display statistics\n"
    "  X  Exit.  Up and Down move the highlight, Enter runs the highlighted item.\n"
    "\n"
    "Environment:\n"
    "  NO_COLOR          set and not empty: monochrome screens, no colour sent\n"
    "  CORVINAL_DRIVES   drive letters for host directories, as \"D=/mnt/usb;E=/srv\"\n"
    "                    (C: is the starting directory, Z: is /)\n"
    "  CORVINAL_PRINTER  where printed reports go: a file or device path, or\n"
    "                    \"|command\" to pipe them into a command (default: lpr or lp)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts(corvinal::kVersionText);
    return 0;
  }

  // The drive map is set up here, before the terminal starts, so that a bad setting can
  // be reported on standard error.
  std::string error;
  if (!platform::InitDrivesFromEnvironment(error)) {
    std::fprintf(stderr, "corvinal: %s\n", error.c_str());
    return 2;
  }
  // The check and the repair run without the terminal, so they work in scripts.
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
    return app::RunCatalogCheck(argc > 2 ? argv[2] : nullptr, stdout);
  }
  if (argc > 1 && std::strcmp(argv[1], "--repair") == 0) {
    return app::RunCatalogRepair(argc > 2 ? argv[2] : nullptr, stdout);
  }
  // A mistyped option would otherwise be taken for a catalog name and offered for creation.
  if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
    std::fprintf(stderr, "corvinal: unknown option %s (see corvinal --help)\n", argv[1]);
    return 2;
  }
  if (!platform::StartTerminal(error)) {
    std::fprintf(stderr, "corvinal: %s\n", error.c_str());
    return 1;
  }
  return app::RunProgram(argc, argv);
}
