// The utilities screen of the main menu (export and import, index rebuild, drive,
// directories, data file name, directory listing) and the rebuild of both indexes.
#pragma once

#include <cstdint>

#include "ui/menus.h"

namespace exchange {

// The three bars of the screen, all drawn on row 2 with their descriptions on row 3.
// UtilityBar: EX/IM port, Index, Drive, Path, File Name, Directory, Quit.
extern const ui::BarMenu UtilityBar;
// ExchangeBar: Import, Export, Quit.
extern const ui::BarMenu ExchangeBar;
// FormatBar: Corvinal (a RecordFile), ASCII SDF (an SdfFile), Quit; the item chosen is
// the ExchangeFormat passed on.
extern const ui::BarMenu FormatBar;

// Main menu action "6": runs the chosen utilities until Quit (or Esc in the first bar),
// rebuilding both indexes after every import. Returns whether the caller must reopen the
// catalog files of the current settings: true after leaving that way when Drive, Path or
// File Name ran, or when no catalog is open; false after Esc in the exchange or format
// bar, which leaves at once.
[[nodiscard]] bool UtilitiesMenu();

// Whether Drive, Path or File Name has run during the current (or last) visit.
bool SettingsChanged();

// Makes both index files anew, under the paths the catalog was opened with (or its
// opening was attempted), from the listings in use in the data file: records 1 to
// TotalRecords - 1 in order, a listing entered in each index whose number is not empty,
// of equal keys the lower record number kept. Does nothing without open catalog files.
// Shows the two file names on rows 14 and 15; afterwards the data file and both indexes
// are on disk and the indexes have no current position.
void RebuildIndexes();
// RebuildIndexes for the indexes named (the repair makes anew only a broken one); the
// other is left as it is.
void RebuildIndexFiles(bool primary, bool alternate);

// The rebuild of both indexes that follows an import, begun as the import starts, so that
// the indexes are built beside the import rather than after it. BeginIndexBuild (after the
// import's journal is written) begins it only when the data file has no free records:
// every record the import stores then comes after the others, in record order. It makes
// both indexes anew and takes the records already in the file; FeedIndexBuild gives it
// each record as it is stored (count records from firstRecNo, their images one after
// another), and the RebuildIndexes that follows the import takes the records not yet
// given from the file and ends it. The files come out as a rebuild after the import makes
// them, and its failures are reported at the same place.
void BeginIndexBuild();
void FeedIndexBuild(std::int32_t firstRecNo, const std::uint8_t* images, std::int32_t count);

}  // namespace exchange
