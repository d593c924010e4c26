// The catalog's three files (data, primary index, alternate index): opening them from the
// settings in ProgramState, offering to create them when they are missing, and closing.
#pragma once

#include <string>

#include "store/program_state.h"

namespace app {

// The handles DataFile, PrimaryIndex and AlternateIndex are declared in
// store/program_state.h; this module alone opens and closes them.

// Closes what is open, then opens Directory + DataName + ".DAT", ".IN1" and ".IN2"
// (appending "\" to Directory first). A missing data file (also one in a directory or on
// a drive that does not exist) brings up the creation screen; a data file locked by
// another running copy, or one that exists but cannot be opened, brings a notice and a
// key pause instead. A creation where the files cannot be made ends the program through
// the fatal path with the error of the primary index file, and leaves no file behind. Afterwards
// ProgramState.FilesOpen tells whether the catalog is usable. While it is open the data file is
// held under an exclusive lock. A failure of the store beyond opening ends the program (fatal
// path).
void OpenCatalogFiles();

// The log of recoveries, appended to in the current directory (one line each).
constexpr const char* kRecoveryLogName = "CORVINAL.LOG";

// What RecoverCatalogFiles did.
struct CatalogRecovery {
  bool InUse = false;      // another copy holds the catalog: nothing was looked at
  bool Recovered = false;  // an action cut short was completed, or an import undone
  std::string Notice;      // the one line to show for it
  std::string Error;       // the journal could not be carried out (it is kept)
};

// Recovery of the catalog of the three DOS paths, run by every opening before anything
// reads the catalog (OpenCatalogFiles, the check and the repair): under the catalog's
// exclusive lock, carries out the journal beside the data file (store::RecoverJournal),
// rebuilds the indexes of an undone import, and appends a line to CORVINAL.LOG when it
// changed anything. Needs the catalog closed (FilesOpen false).
CatalogRecovery RecoverCatalogFiles(const std::string& dataPath, const std::string& primaryPath,
                                    const std::string& alternatePath);

// What an opening of the catalog came to.
enum class CatalogOpenOutcome {
  kOpened,   // FilesOpen is true
  kInUse,    // another program holds the catalog
  kMissing,  // there is no data file
  kRefused,  // the data file exists but cannot be opened (a DOS code tells why)
};

// The opening of OpenCatalogFiles for the command line: the same names, recovery, lock and
// repair of a lost index, but nothing shown and nothing asked (`notice` gets the line the
// screen would show after a recovery, else ""). The lock is shared with other readers
// unless `exclusive`; a missing data file is made into an empty catalog when `create` is
// set (where no file can be made, that ends in the fatal path, as on the creation screen).
// kRefused leaves the DOS code in `code`.
CatalogOpenOutcome OpenCatalogWithoutScreen(bool exclusive, bool create, int& code,
                                            std::string& notice);

// Writes and closes the open catalog (alternate index, primary index, data file) and
// clears FilesOpen; does nothing when FilesOpen is false. An index that could not be
// opened is skipped, so the data file and its header are always written. Safe to call
// again from the fatal path while it runs: it goes on with the files not yet closed.
void CloseCatalogFiles();

}  // namespace app
