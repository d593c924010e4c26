/*
 * Turns stamp listings into fixed-column report lines and sends them to the screen, the printer or
 * a text file. SetReportLayout comes first: it picks the columns as a bit set, builds headings of
 * matching width and clears the totals. With an output open, PrintPageHeader starts the first
 * page, WriteReportLine takes one listing at a time and breaks pages, and FinishReport or
 * EndReport closes the report. These steps share one set of module variables, so one report can be
 * in progress at a time. Text leaves through WriteReportText, which returns nothing; a failure is
 * remembered and asked for afterwards with ReportOutputFailed.
 */
#include "reports/report_writer.h"

#include <cstring>
#include <string>

#include "catalog/stamp_rec.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "store/program_state.h"
#include "ui/screen.h"

namespace reports {

std::int16_t ReportType = kTypeDescription;
std::int16_t ReportRange = kRangeCatalog;
std::int16_t ReportDestination = kDestScreen;
// Has to be set together with ReportDestination; nothing here derives one from the other.
std::int16_t LinesPerPage = kScreenPageLines;

namespace {

// The blanks line up with the widths in AppendReportLine: 12 + 6 + 30 + 10 + 11 + 10 = 79. A
// change to a width there needs the same change here.
constexpr const char* kDescriptionH1 =
    "Catalog     Den.  Description                   Perf.       Date of    Quantity";
constexpr const char* kDescriptionH3 =
    "Number                                                       Issue      Issued ";
constexpr const char* kGeneralH2 = " Num     Mint    Used   PB/LP    FDC  ";
constexpr const char* kGeneralH4 = " /PB    Value   Value   Value   Value ";
constexpr const char* kCrossRefAlternateH1 =
    "Alternate   Catalog     Den.  Description                   Perf.";
constexpr const char* kCrossRefPrimaryH1 =
    "Catalog     Alternate   Den.  Description                   Perf.";
constexpr const char* kCrossRefH3 = "Number      Number";
constexpr const char* kTotalLabel = "       CATALOG TOTAL =  ";
constexpr const char* kLineEnd = "\r\n";

// The four kinds of holdings, in the order their columns are written.
struct Kind {
  ReportColumnSet valueColumn;
  ReportColumnSet countColumn;
  const char* valueHeading;  // over the value, first header line
  const char* countHeading;  // over the count, first header line
};
// The index of a row is also the k of KindValue and KindCount and the offset from kRangeMint, so
// the order must agree in all of them. Each heading is as wide as its column, 8 for a value and 5
// for a count.
constexpr Kind kKinds[4] = {
    {kColMintValue, kColMintInv, "    Mint", " Mint"},
    {kColUsedValue, kColUsedInv, "    Used", " Used"},
    {kColPBLPValue, kColPBLPInv, "   PB/LP", " PBLP"},
    {kColFDCValue, kColFDCInv, "    FDC ", "  FDC"},
};

ReportColumnSet columns = 0;
HeaderLineSet headers;
bool alternateLayout = false;
int lineCount = 0;
// Series of the last General listing written; a listing with a different one gets a group line.
platform::CountedString<20> previousSeries;
// Recomputed by AppendReportLine for each listing, then added to catalogTotal by WriteReportLine.
platform::Real6 stampTotal;
platform::Real6 catalogTotal;

// ReportOutput: only one of the three is in use, as ReportDestination says.
struct OutputState {
  bool open = false;
  std::int16_t destination = kDestScreen;
  platform::TextWriter file;
  platform::Printer printer;
  int error = 0;  // first failure, a DOS code; kept after closing
};
OutputState output;

std::string BlankFill(std::string_view text, std::size_t width) {
  // Cutting first keeps width - s.size() from wrapping below zero in the next step.
  std::string s(text.substr(0, width));
  s.append(width - s.size(), ' ');
  return s;
}

bool IsSelected(ReportColumnSet column) { return (columns & column) != 0; }

// The value and the count of kind k in the listing (Mint, Used, PB/LP, FDC).
const platform::Real6& KindValue(const catalog::StampRec& r, int k) {
  switch (k) {
    case 0:
      return r.MintValue;
    case 1:
      return r.UsedValue;
    case 2:
      return r.PBLPValue;
    default:
      return r.FDCValue;
  }
}
std::int16_t KindCount(const catalog::StampRec& r, int k) {
  switch (k) {
    case 0:
      return r.MintInv;
    case 1:
      return r.UsedInv;
    case 2:
      return r.PBLPInv;
    default:
      return r.FDCInv;
  }
}

void WriteLine(std::string_view text) {
  WriteReportText(text);
  WriteReportText(kLineEnd);
}

// A write failed: the report ends with a notice, and the catalog is left as it is.
void AbandonAfterFailure() {
  // Closing keeps output.error, so after WriteReportLine returns false a caller can still tell a
  // failed write from a user's abort.
  CloseReportOutput();
  ShowReportNotice(kNoticeWriteFailed);
}

}  // namespace

// The type passed should be the one in ReportType: the columns come from the argument, but
// PrintPageHeader, WriteReportLine and EndReport look at the global.
void SetReportLayout(std::int16_t type, std::int16_t range, bool alternate) {
  columns = 0;
  headers = HeaderLineSet{};
  alternateLayout = alternate;
  previousSeries = "";
  stampTotal = platform::Real6{};
  catalogTotal = platform::Real6{};
  lineCount = 0;

  const ReportColumnSet kDescriptive =
      kColCatalogNumber | kColDenomination | kColDescription | kColPerforation;
  switch (type) {
    case kTypeDescription:
      columns = kDescriptive | kColIssueDate | kColQtyIssued;
      headers.H1 = kDescriptionH1;
      headers.H3 = kDescriptionH3;
      break;
    case kTypeGeneral:
      columns = kDescriptive | kColIssueDate | kColQtyIssued | kColNumInPBLP | kColMintValue |
                kColUsedValue | kColPBLPValue | kColFDCValue;
      headers.H1 = kDescriptionH1;
      headers.H2 = kGeneralH2;
      headers.H3 = kDescriptionH3;
      headers.H4 = kGeneralH4;
      break;
    case kTypeInventory: {
      columns = kColCatalogNumber | kColNumInPBLP | kColStampTotal;
      std::string h1 = "Catalog    Number";
      std::string h3 = "Number      in PB";
      std::string counts1;
      std::string counts3;
      for (int k = 0; k < 4; ++k) {
        // The whole and the partial catalog take all four kinds; otherwise one matches, as
        // kRangeUsed (4) equals kRangeMint (3) + 1 and selects k = 1.
        bool selected = range == kRangeCatalog || range == kRangePartial || range == kRangeMint + k;
        if (!selected) continue;
        columns |= kKinds[k].valueColumn | kKinds[k].countColumn;
        h1 += kKinds[k].valueHeading;
        h3 += "   Value";
        // Count headings are collected apart because a line carries all its values before its
        // first count.
        counts1 += kKinds[k].countHeading;
        counts3 += "  Inv";
      }
      // With all four kinds the line is 17 + 4 * 8 + 4 * 5 + 10 = 79 columns, exactly the room of
      // a header line; a wider column would not fit.
      headers.H1 = h1 + counts1 + "     Stamp";
      headers.H3 = h3 + counts3 + "     Total";
      break;
    }
    case kTypeXReference:
      columns = kDescriptive | kColOtherNumber;
      headers.H1 = BlankFill(alternate ? kCrossRefAlternateH1 : kCrossRefPrimaryH1, 79);
      headers.H3 = BlankFill(kCrossRefH3, 79);
      break;
    default:
      // An unknown type keeps the empty column set and headers, so its listings come out as empty
      // lines.
      break;
  }
}

ReportColumnSet ReportColumns() { return columns; }
const HeaderLineSet& HeaderLines() { return headers; }

namespace {

// Room for the text of FormatCatalogNumber before it is cut to 12.
constexpr std::size_t kCatalogNumberRoom = 2 + 10 + 4 + 1;

// Writes the text of FormatCatalogNumber, uncut, to out and returns its length: built in
// place, as every line of a report takes one or two of them.
std::size_t PutCatalogNumber(char* out, const platform::CountedString<2>& type,
                             const platform::CountedString<10>& number,
                             const platform::CountedString<1>& variety) {
  std::string_view n = number.View();
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
  std::size_t length = 0;
  // Copies without a bounds check, so out must have kCatalogNumberRoom bytes. The longest text is
  // 2 + 10 + 1 = 13, since a number long enough to fill its 10 gets no padding.
  auto put = [&](std::string_view part) {
    std::memcpy(out + length, part.data(), part.size());
    length += part.size();
  };
  put(type.View());
  // A number of four or more characters gets no blanks: "US", "1234", "A" give "US1234A". The type
  // is not padded, so a shorter one moves the number left.
  for (std::size_t i = n.size(); i < 4; ++i) out[length++] = ' ';
  put(n);
  put(variety.View());
  return length;
}

}  // namespace

platform::CountedString<12> FormatCatalogNumber(const platform::CountedString<2>& type,
                                                const platform::CountedString<10>& number,
                                                const platform::CountedString<1>& variety) {
  char text[kCatalogNumberRoom];
  const std::size_t length = PutCatalogNumber(text, type, number, variety);
  return platform::CountedString<12>(std::string_view(text, length));
}

// --- the output ---------------------------------------------------------------------

int OpenReportOutput(std::string_view fileName) {
  // An output still open is closed before its state is overwritten, which would lose its handle.
  // The fresh state also clears the error of the previous report.
  CloseReportOutput();
  output = OutputState{};
  // Kept as a copy, so that writing and closing stay with the device that was opened even if the
  // setting changes meanwhile.
  output.destination = ReportDestination;
  int code = 0;
  switch (ReportDestination) {
    case kDestPrinter:
      code = platform::PrinterOpen(output.printer);
      break;
    case kDestFile:
      code = platform::TextCreate(output.file, fileName);
      break;
    default:
      break;
  }
  // For the screen the code stays 0, so it counts as open and WriteReportText lets its text
  // through.
  output.open = code == 0;
  return code;
}

void OpenReportOutputOnDescriptor(int fd) {
  CloseReportOutput();
  output = OutputState{};
  output.destination = kDestFile;
  output.file.fd = fd;
  output.open = true;
}

void WriteReportText(std::string_view bytes) {
  // Text sent with nothing open is dropped and records no error.
  if (!output.open) return;
  switch (output.destination) {
    case kDestPrinter:
      platform::PrinterWrite(output.printer, bytes);
      // The first failure is kept; later ones do not replace it.
      if (output.printer.error != 0 && output.error == 0) output.error = output.printer.error;
      break;
    case kDestFile:
      platform::TextWrite(output.file, bytes);
      if (output.file.error != 0 && output.error == 0) output.error = output.file.error;
      break;
    default:
      platform::WriteText(bytes);
      break;
  }
}

bool ReportOutputFailed() { return output.error != 0; }

void CloseReportOutput() {
  // Makes a second call harmless, as when a report that WriteReportLine has closed is closed
  // again.
  if (!output.open) return;
  int code = 0;
  if (output.destination == kDestPrinter) code = platform::PrinterClose(output.printer);
  if (output.destination == kDestFile) code = platform::TextClose(output.file);
  if (code != 0 && output.error == 0) output.error = code;
  output.open = false;
}

bool ReportOutputOpen() { return output.open; }

void ShowReportNotice(std::string_view text) {
  ui::ClearEolAt(14, 1);
  ui::WriteCentered(text, 14, ui::kStyleKeep);
  ui::WaitAnyKey();
}

// --- the report ---------------------------------------------------------------------

void PrintPageHeader() {
  if (ReportDestination == kDestScreen) platform::ClearScreen();
  // Sent before the first page as well as the later ones.
  if (ReportDestination == kDestPrinter) WriteReportText(std::string(1, kFormFeed));
  if (ReportType == kTypeGeneral && ReportDestination == kDestPrinter) {
    // H1 fills 79 columns, so H2 begins directly over the columns that follow the quantity.
    WriteLine(headers.H1.Str() + headers.H2.Str());
    WriteLine(headers.H3.Str() + headers.H4.Str());
    // Two header lines and the empty line written at the end; the other layout with four header
    // lines counts 5.
    lineCount = 3;
  } else if (ReportType == kTypeGeneral) {
    WriteLine(headers.H1);
    WriteLine(headers.H3);
    WriteLine(headers.H2);
    WriteLine(headers.H4);
    lineCount = 5;
  } else {
    WriteLine(headers.H1);
    WriteLine(headers.H3);
    lineCount = 3;
  }
  WriteLine("");
}

namespace {

// The text cut or blank-filled to `width`, appended.
void AppendFilled(std::string& line, std::string_view text, std::size_t width) {
  const std::size_t kept = text.size() < width ? text.size() : width;
  const std::size_t at = line.size();
  // The resize may move the string's memory, so text must not be a view into line itself.
  line.resize(at + width, ' ');
  std::memcpy(line.data() + at, text.data(), kept);
}

// FormatCatalogNumber blank-filled to its 12 columns, appended.
void AppendCatalogNumber(std::string& line, const platform::CountedString<2>& type,
                         const platform::CountedString<10>& number,
                         const platform::CountedString<1>& variety) {
  char text[kCatalogNumberRoom];
  const std::size_t length = PutCatalogNumber(text, type, number, variety);
  // A two-character type with a ten-character number already fills the 12 columns, and the variety
  // is cut off.
  AppendFilled(line, std::string_view(text, length), 12);
}

// The line of the listing in catalog::SharedStampRec appended, as FormatReportLine makes it.
void AppendReportLine(std::string& line) {
  const catalog::StampRec& r = catalog::SharedStampRec;
  if (IsSelected(kColCatalogNumber)) {
    if (alternateLayout)
      AppendCatalogNumber(line, r.AltType, r.AltNumber, r.AltVariety);
    else
      AppendCatalogNumber(line, r.CatType, r.CatNumber, r.CatVariety);
  }
  if (IsSelected(kColOtherNumber)) {
    if (alternateLayout)
      AppendCatalogNumber(line, r.CatType, r.CatNumber, r.CatVariety);
    else
      AppendCatalogNumber(line, r.AltType, r.AltNumber, r.AltVariety);
  }
  if (IsSelected(kColDenomination)) AppendFilled(line, r.Denomination, 6);
  if (IsSelected(kColDescription)) AppendFilled(line, r.Description, 30);
  if (IsSelected(kColPerforation)) AppendFilled(line, r.Perforation, 10);
  if (IsSelected(kColIssueDate)) {
    AppendFilled(line, r.IssueDate, 10);
    line.push_back(' ');
  }
  if (IsSelected(kColQtyIssued)) platform::AppendReal(line, r.QtyIssued, 10, 0);
  if (IsSelected(kColNumInPBLP)) {
    platform::AppendInt(line, r.NumInPBLP, 4);
    line.push_back(' ');
  }
  for (int k = 0; k < 4; ++k) {
    if (IsSelected(kKinds[k].valueColumn)) platform::AppendReal(line, KindValue(r, k), 8, 2);
  }
  // Cleared even when no count column is selected, so that no earlier listing's total remains.
  stampTotal = platform::Real6{};
  for (int k = 0; k < 4; ++k) {
    if (!IsSelected(kKinds[k].countColumn)) continue;
    std::int16_t count = KindCount(r, k);
    platform::AppendInt(line, count, 5);
    // Three mint at 1.50 and two used at 0.25 give 4.50 + 0.50 = 5.00; with the range kRangeMint
    // the used ones are left out and it is 4.50.
    stampTotal = platform::Real6AddProduct(stampTotal, count, KindValue(r, k));
  }
  if (IsSelected(kColStampTotal)) platform::AppendReal(line, stampTotal, 10, 2);
}

// The line of each listing is made here, its room kept from one listing to the next.
std::string lineBuffer;

}  // namespace

// Replaces the stamp total but leaves the catalog total and the line count alone, so formatting a
// line does not disturb a running report.
std::string FormatReportLine() {
  std::string line;
  AppendReportLine(line);
  return line;
}

bool WriteReportLine() {
  const catalog::StampRec& r = catalog::SharedStampRec;
  if (ReportType == kTypeGeneral) {
    if (!(r.Series == previousSeries)) {
      WriteLine("");
      WriteLine(BlankFill(r.Series, 20));
      lineCount += 2;
    }
    // Survives a page break, so a series that continues on the next page does not get its group
    // line again.
    previousSeries = r.Series.View();
  }
  lineBuffer.clear();
  AppendReportLine(lineBuffer);
  lineBuffer += kLineEnd;
  WriteReportText(lineBuffer);
  if (IsSelected(kColStampTotal)) catalogTotal = platform::Real6Add(catalogTotal, stampTotal);
  // A General line is 79 + 5 + 4 * 8 = 116 columns and takes two rows on an 80-column screen; the
  // printer's condensed print keeps it on one.
  bool twoRows = ReportType == kTypeGeneral && ReportDestination != kDestPrinter;
  lineCount += twoRows ? 2 : 1;
  if (ReportOutputFailed()) {
    AbandonAfterFailure();
    return false;
  }

  // The count can jump past the limit, hence not an equality test: at 21 on a 23-line screen, a
  // General listing with a new series adds 4 and gives 25.
  if (lineCount >= LinesPerPage) {
    if (ReportDestination == kDestScreen) {
      ui::WaitAnyKey();
    } else if (platform::KeyPressed()) {
      // The key is left for the main menu to read.
      app::ProgramState.EscapePressed = true;
    }
    if (app::ProgramState.EscapePressed) {
      // Cleared so that this key press does not end the next report too. The report stops without
      // EndReport, so no catalog total is written.
      app::ProgramState.EscapePressed = false;
      CloseReportOutput();
      return false;
    }
    // Goes out as soon as the page is full, before it is known whether another listing follows;
    // the last page may therefore hold just the header.
    PrintPageHeader();
    if (ReportOutputFailed()) {
      AbandonAfterFailure();
      return false;
    }
  }
  return true;
}

void EndReport() {
  if (ReportType == kTypeInventory) {
    WriteLine("");
    WriteReportText(kTotalLabel + platform::FormatReal(catalogTotal, 10, 2));
    // Counts the empty line and the total's own line, though the latter has no line end yet.
    lineCount += 2;
  }
  if (ReportDestination == kDestScreen || ReportDestination == kDestPrinter) {
    // With 10 lines counted on a 23-line screen page, 13 line ends follow; a full page gets none.
    // A file is left out, as its limit of 32767 would add thousands of empty lines.
    for (int i = lineCount; i < LinesPerPage; ++i) WriteReportText(kLineEnd);
  }
  CloseReportOutput();
}

void FinishReport() {
  EndReport();
  // Asked after EndReport because the closing itself can fail. The notice waits for its own key,
  // so either branch waits once.
  if (ReportOutputFailed()) {
    ShowReportNotice(kNoticeWriteFailed);
  } else {
    ui::WaitAnyKey();
  }
}

int LineCount() { return lineCount; }
platform::Real6 StampTotal() { return stampTotal; }
platform::Real6 CatalogTotal() { return catalogTotal; }

}  // namespace reports
