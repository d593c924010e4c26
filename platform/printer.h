// The printer device "PRN": a print command fed through a pipe, or a file or device path,
// as the environment variable CORVINAL_PRINTER names it. Bytes go out exactly as given.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// Name of the environment variable that says where "PRN" leads.
constexpr const char* kPrinterVariable = "CORVINAL_PRINTER";

// One open printer. A command printer has a process and the write end of its pipe; a
// path printer has only the descriptor.
struct Printer {
  int fd = -1;
  pid_t pid = -1;  // the print command, -1 for a path printer
  int error = 0;   // first failure, a DOS code; 0 while all went well
};

// Opens "PRN". CORVINAL_PRINTER beginning with "|": the rest is run by /bin/sh -c with the
// printer's bytes on its standard input (its output and errors are discarded, so the
// screen stays intact). Any other non-empty value: a host path opened for writing, a
// regular file being created or emptied. Unset or empty: `lpr` from PATH, else `lp`.
// Returns 0, or a DOS code when there is no printer (2) or it cannot be opened; the
// handle is then closed and holds the code in `error`.
int PrinterOpen(Printer& p);

// Sends the bytes. The first failure (a full disk, a command that has ended) is kept in
// `error` and every later write is skipped. SIGPIPE is ignored while writing.
void PrinterWrite(Printer& p, std::string_view bytes);

// Closes the printer and, for a command, waits for it to end. Returns the first error, or
// 101 when the command ended with a failure status or by a signal, or 0.
int PrinterClose(Printer& p);

// True between a successful PrinterOpen and PrinterClose.
bool PrinterIsOpen(const Printer& p);

}  // namespace platform
