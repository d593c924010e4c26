/*
 * Takes the user through three bars (report type, range, destination), opens the chosen output and
 * walks the active catalog's index, writing the listings that qualify. The choices and page length
 * are kept in variables shared with the report writer, while the key range and loop flags are
 * private here, so both must be set before WalkReport starts. The walk gets a data reference from
 * the index, unpacks that record into the shared stamp record, tests it and has the writer put out
 * a line. WriteReportToDescriptor runs the same walk with its choices passed as arguments, so it
 * needs no screen.
 */
#include "reports/report_select.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "catalog/listing_screens.h"
#include "catalog/stamp_rec.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "reports/report_writer.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "ui/editor.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace reports {

namespace {

constexpr int kBarRow = 3;

// The partial range and the flags of the walk; they live only while PrintReports runs.
catalog::CatalogKey StartKey;
// Inclusive: a listing equal to this key is still written, and the first one beyond it ends the
// walk.
catalog::CatalogKey EndKey;
// A partial walk needs this true beforehand and only ever clears it; other ranges work it out anew
// for each listing.
bool includeListing = false;
// Cleared only by a partial walk that has passed EndKey. It must be true again before each walk,
// or the loop stops after one listing.
bool goOn = true;

struct BarItem {
  const char* text;
  std::int16_t col;
  const char* desc;
};

// Entry 0 is the bar's title, not a choice, so Count is one less than the number of entries: the
// destination bar has five entries and a Count of 4. The list must hold at least the title, since
// an empty one would give -1.
ui::BarMenu MakeBar(std::initializer_list<BarItem> items) {
  ui::BarMenu bar;
  int i = 0;
  for (const BarItem& item : items) {
    bar.Items[i] = item.text;
    bar.Cols[i] = item.col;
    bar.Descs[i] = item.desc;
    ++i;
  }
  bar.Count = static_cast<std::int16_t>(i - 1);
  return bar;
}

// Runs one bar of the screen; returns the choice. EscapePressed tells whether Esc ended it.
std::int16_t ChooseOnBar(const ui::BarMenu& bar, std::int16_t current) {
  int choice = current;
  ui::DrawBarMenu(bar, kBarRow, choice);
  ui::ChooseFromBar(bar, kBarRow, choice);
  return static_cast<std::int16_t>(choice);
}

// Rows 10 to 12 held the key entry fields; blanked in the attributes in force (style 10
// selects nothing).
void ClearKeyRows() {
  // Writes 23 blanks from column 10, so columns 10 to 32 are cleared; the chosen keys shown on
  // rows 19 and 20 stay.
  for (int row = 10; row <= 12; ++row) ui::WriteAt(std::string(23, ' '), row, 10, ui::kStyleKeep);
}

// The same host file as one of the open catalog files? Writing a report over the data
// file or an index would destroy the catalog that is being listed.
bool IsCatalogFile(std::string_view dosPath) {
  // Compares device and inode instead of names, so another spelling of the path or a link to the
  // file is recognised too. A path that cannot be resolved or does not exist yet counts as no
  // catalog file.
  std::string host;
  if (platform::ResolvePath(dosPath, host) != 0) return false;
  struct stat target;
  if (::stat(host.c_str(), &target) != 0) return false;
  for (int fd : {app::DataFile.Fd, app::PrimaryIndex.File.Fd, app::AlternateIndex.File.Fd}) {
    struct stat open;
    // A negative descriptor is skipped, as there is no open file to compare with.
    if (fd >= 0 && ::fstat(fd, &open) == 0 && open.st_dev == target.st_dev &&
        open.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

// Reads the listing with this data reference into the shared buffer.
void ReadListing(std::int32_t dataRef) {
  // Replaces whatever the shared record held, so references to it, such as the one in WalkReport,
  // show the new listing after each call.
  std::uint8_t image[catalog::kStampRecSize];
  store::GetRec(app::DataFile, dataRef, image);
  catalog::UnpackStampRec(image, catalog::SharedStampRec);
}

// Opens the output the user chose; false (after the notice) when it cannot be opened.
bool OpenChosenOutput() {
  switch (ReportDestination) {
    case kDestScreen:
      platform::ClearScreen();
      LinesPerPage = kScreenPageLines;
      OpenReportOutput("");
      return true;
    case kDestPrinter:
      if (OpenReportOutput("") != 0) {
        ShowReportNotice(kNoticeCannotOpenPrinter);
        return false;
      }
      LinesPerPage = kPrinterPageLines;
      ui::WriteCentered(kNoticeWritingPrinter, 14, ui::kStyleKeep);
      // Sent after the printer output is opened and before WalkReport prints the first page
      // header, so it comes ahead of all report text.
      if (ReportType == kTypeGeneral) WriteReportText(std::string(1, kCondensedPrint));
      return true;
    case kDestFile: {
      LinesPerPage = kFilePageLines;
      std::string edited = app::ProgramState.Directory.Str();
      ui::InputString(edited, ui::kStyleHighlight, 40, "Report File Name    : ", 12, 10,
                      "Enter Name of File to write Report to", 23, 10);
      platform::CountedString<64> name(edited);
      // The catalog check has to come first: the || then skips OpenReportOutput for a catalog
      // file, and the user gets the same notice as for a failed open.
      if (IsCatalogFile(name) || OpenReportOutput(name) != 0) {
        ShowReportNotice(std::string(kNoticeCannotOpenFile) + name.Str());
        return false;
      }
      ui::WriteCentered(std::string(kNoticeWritingFile) + name.Str(), 14, ui::kStyleKeep);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

const ui::BarMenu& ReportTypeBar() {
  static const ui::BarMenu bar = MakeBar({
      {"REPORT type: ", 5, ""},
      {"Description", 20, "Full Stamp Description (80 col)"},
      {"General", 34, "General Catalog Listing (120 col)"},
      {"Inventory", 44, "Inventory Report by Catalog Number"},
      {"X-Reference", 56, "Cross Reference between Catalogs"},
      {"Quit", 70, "Quit to Main Menu"},
  });
  return bar;
}

const ui::BarMenu& ReportRangeBar() {
  // A choice is its position after the title, so the order here must match the range constants:
  // Catalog 1, Partial 2, up to FDC 6. Moving an entry would make the bar select a different
  // filter.
  static const ui::BarMenu bar = MakeBar({
      {"REPORT range: ", 5, ""},
      {"Catalog", 20, "Report to include entire Catalog"},
      {"Partial", 30, "Report to include partial Catalog range"},
      {"Mint", 40, "Report only Mint stamps in Inventory"},
      {"Used", 47, "Report only Used stamps in Inventory"},
      {"PB/LP", 54, "Report only PB/LP stamps in Inventory"},
      {"FDC", 62, "Report only FDC s in Inventory"},
      {"Quit", 68, "Quit to Main Menu"},
  });
  return bar;
}

const ui::BarMenu& ReportDestBar() {
  static const ui::BarMenu bar = MakeBar({
      {"REPORT to:", 5, ""},
      {"Screen", 20, "Send Report to Screen"},
      {"Printer", 29, "Send Report to Printer"},
      {"File", 39, "Send Report to Disk File"},
      {"Quit", 46, "Quit to Main Menu"},
  });
  return bar;
}

bool PassesInventoryFilter(std::int16_t range, std::int16_t mint, std::int16_t used,
                           std::int16_t pblp, std::int16_t fdc) {
  switch (range) {
    case kRangeCatalog:
    case kRangePartial:
      return true;
    case kRangeMint:
      return mint > 0;
    case kRangeUsed:
      return used > 0;
    case kRangePBLP:
      return pblp > 0;
    case kRangeFDC:
      return fdc > 0;
    default:
      return false;
  }
}

void AskReportRange() {
  includeListing = true;
  catalog::StampRec& r = catalog::SharedStampRec;
  if (app::ProgramState.AlternateMode) {
    StartKey = catalog::EnterCatalogKey(r.AltType, r.AltNumber, r.AltVariety, "Start Report");
    ClearKeyRows();
    // Shown from the record's fields, which the entry of the last key is given as well, so this
    // line must be written before that second entry.
    ui::WriteAt("Start Report at :  " + r.AltType.Str() + r.AltNumber.Str() + r.AltVariety.Str(),
                19, 10, ui::kStyleBright);
    EndKey = catalog::EnterCatalogKey(r.AltType, r.AltNumber, r.AltVariety, "End   Report");
    ClearKeyRows();
    ui::WriteAt("End   Report at :  " + r.AltType.Str() + r.AltNumber.Str() + r.AltVariety.Str(),
                20, 10, ui::kStyleBright);
  } else {
    StartKey = catalog::EnterCatalogKey(r.CatType, r.CatNumber, r.CatVariety, "Start Report");
    ClearKeyRows();
    ui::WriteAt("Start Report at :  " + r.CatType.Str() + r.CatNumber.Str() + r.CatVariety.Str(),
                19, 10, ui::kStyleBright);
    EndKey = catalog::EnterCatalogKey(r.CatType, r.CatNumber, r.CatVariety, "End   Report");
    ClearKeyRows();
    ui::ClearEolAt(23, 2);
    ui::WriteAt("End   Report at :  " + r.CatType.Str() + r.CatNumber.Str() + r.CatVariety.Str(),
                20, 10, ui::kStyleBright);
  }
}

void PrintReports() {
  if (!app::ProgramState.FilesOpen) return;
  platform::ClearScreen();
  ui::DrawBox(8, 70);
  catalog::ShowAlternateBanner();
  ui::WriteCentered("Corvinal Reports", 8, ui::kStyleBright);
  ReportType = kTypeDescription;
  ReportRange = kRangeCatalog;
  ReportDestination = kDestScreen;
  goOn = true;

  ReportType = ChooseOnBar(ReportTypeBar(), ReportType);
  // EscapePressed is tested straight after each bar, before its choice is used, because
  // ChooseOnBar returns a number even when Esc ended it.
  if (ReportType == kTypeQuit || app::ProgramState.EscapePressed) return;

  ReportRange = ChooseOnBar(ReportRangeBar(), ReportRange);
  if (app::ProgramState.EscapePressed) return;
  ui::ClearEolAt(kBarRow, 1);
  if (ReportRange == kRangeQuit) return;
  if (ReportRange == kRangePartial) AskReportRange();

  ReportDestination = ChooseOnBar(ReportDestBar(), ReportDestination);
  if (app::ProgramState.EscapePressed) return;
  ui::ClearEolAt(kBarRow, 1);
  SetReportLayout(ReportType, ReportRange, app::ProgramState.AlternateMode);
  if (ReportDestination == kDestQuit) return;
  if (!OpenChosenOutput()) return;
  // When the walk returns false the output is already closed, so FinishReport is left out.
  if (WalkReport()) FinishReport();
}

bool WalkReport() {
  store::RewindIndex(app::PrimaryIndex);
  store::RewindIndex(app::AlternateIndex);
  PrintPageHeader();

  const bool alternate = app::ProgramState.AlternateMode;
  store::IndexFile& walk = alternate ? app::AlternateIndex : app::PrimaryIndex;
  const bool partial = ReportRange == kRangePartial;
  std::int32_t dataRef = 0;
  store::IndexKey key;
  // Held in a local so that it lasts for the whole walk and ends on every return path.
  const store::ScatteredReads reads(app::DataFile);
  if (partial) {
    key = StartKey;
    store::SearchKey(walk, dataRef, key);
  } else {
    store::NextKey(walk, dataRef, key);
  }
  while (store::StoreOk) {
    store::PrefetchAhead(walk, app::DataFile);
    ReadListing(dataRef);
    const catalog::StampRec& r = catalog::SharedStampRec;
    if (partial) {
      catalog::CatalogKey listed =
          alternate ? catalog::MakeCatalogKey(r.AltType, r.AltNumber, r.AltVariety)
                    : catalog::MakeCatalogKey(r.CatType, r.CatNumber, r.CatVariety);
      // The key is rebuilt from the record in the active identification and compared with EndKey.
      // An equal key gives 0 and is written; a greater one clears both flags, so that listing is
      // left out and the loop ends. If the first listing is already beyond EndKey, nothing is
      // listed.
      if (store::CompareKeys(listed, EndKey, 0, 0, false) > 0) {
        includeListing = false;
        goOn = false;
      }
    } else {
      // A listing that fails the filter is only skipped: with range 3 (Mint) and a MintInv of 0
      // nothing is written, but goOn stays true and the walk moves on.
      includeListing =
          PassesInventoryFilter(ReportRange, r.MintInv, r.UsedInv, r.PBLPInv, r.FDCInv);
    }
    if (includeListing && !WriteReportLine()) return false;
    store::NextKey(walk, dataRef, key);
    if (!goOn) break;
  }
  return true;
}

int WriteReportToDescriptor(int fd, std::int16_t type, std::int16_t range,
                            const catalog::CatalogKey& start, const catalog::CatalogKey& end) {
  ReportType = type;
  ReportRange = range;
  ReportDestination = kDestFile;
  LinesPerPage = kFilePageLines;
  StartKey = start;
  EndKey = end;
  includeListing = true;
  goOn = true;
  SetReportLayout(ReportType, ReportRange, app::ProgramState.AlternateMode);
  OpenReportOutputOnDescriptor(fd);
  // EndReport is skipped after a walk that ended early, but the output is closed either way. The
  // result depends on ReportOutputFailed alone, not on what WalkReport returned.
  if (WalkReport()) EndReport();
  CloseReportOutput();
  return ReportOutputFailed() ? 1 : 0;
}

}  // namespace reports
