// The report writer: the four fixed-column layouts, page headers and page breaks, the
// inventory totals, and the report output (the screen, the printer "PRN" or a text file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"
#include "platform/real6.h"

namespace reports {

// ReportType
constexpr std::int16_t kTypeDescription = 1;
constexpr std::int16_t kTypeGeneral = 2;
constexpr std::int16_t kTypeInventory = 3;
constexpr std::int16_t kTypeXReference = 4;
constexpr std::int16_t kTypeQuit = 5;
// ReportRange
constexpr std::int16_t kRangeCatalog = 1;
constexpr std::int16_t kRangePartial = 2;
constexpr std::int16_t kRangeMint = 3;
constexpr std::int16_t kRangeUsed = 4;
constexpr std::int16_t kRangePBLP = 5;
constexpr std::int16_t kRangeFDC = 6;
constexpr std::int16_t kRangeQuit = 7;
// ReportDestination
constexpr std::int16_t kDestScreen = 1;
constexpr std::int16_t kDestPrinter = 2;
constexpr std::int16_t kDestFile = 3;
constexpr std::int16_t kDestQuit = 4;
// LinesPerPage of each destination.
constexpr std::int16_t kScreenPageLines = 23;
constexpr std::int16_t kPrinterPageLines = 60;
constexpr std::int16_t kFilePageLines = 32767;

// The printer's condensed-print code, sent before a General report.
constexpr char kCondensedPrint = 15;
constexpr char kFormFeed = 12;

// The report settings. Written by the report selection (report_select) before the first
// page is started; read by the writer.
extern std::int16_t ReportType;
extern std::int16_t ReportRange;
extern std::int16_t ReportDestination;
extern std::int16_t LinesPerPage;

// The optional columns of a listing line, in the order they are written.
using ReportColumnSet = std::uint32_t;
constexpr ReportColumnSet kColCatalogNumber = 1u << 0;
constexpr ReportColumnSet kColOtherNumber = 1u << 1;
constexpr ReportColumnSet kColDenomination = 1u << 2;
constexpr ReportColumnSet kColDescription = 1u << 3;
constexpr ReportColumnSet kColPerforation = 1u << 4;
constexpr ReportColumnSet kColIssueDate = 1u << 5;
constexpr ReportColumnSet kColQtyIssued = 1u << 6;
constexpr ReportColumnSet kColNumInPBLP = 1u << 7;
constexpr ReportColumnSet kColMintValue = 1u << 8;
constexpr ReportColumnSet kColUsedValue = 1u << 9;
constexpr ReportColumnSet kColPBLPValue = 1u << 10;
constexpr ReportColumnSet kColFDCValue = 1u << 11;
constexpr ReportColumnSet kColMintInv = 1u << 12;
constexpr ReportColumnSet kColUsedInv = 1u << 13;
constexpr ReportColumnSet kColPBLPInv = 1u << 14;
constexpr ReportColumnSet kColFDCInv = 1u << 15;
constexpr ReportColumnSet kColStampTotal = 1u << 16;

// H1 and H3 are the two header lines; H2 and H4 their continuations (General only).
struct HeaderLineSet {
  platform::CountedString<79> H1, H2, H3, H4;
};

// Chooses the columns and header lines of the report type (Inventory: the kinds the range
// selects) and the catalog (alternate: the other-number header of the X-Reference). Starts
// a new report: the catalog total 0, no previous series.
void SetReportLayout(std::int16_t type, std::int16_t range, bool alternate);
ReportColumnSet ReportColumns();
const HeaderLineSet& HeaderLines();

// The number trimmed and blank-filled in front to 4, behind the type, then the variety;
// cut to 12 ("US", "12", "A" give "US  12A").
platform::CountedString<12> FormatCatalogNumber(const platform::CountedString<2>& type,
                                                const platform::CountedString<10>& number,
                                                const platform::CountedString<1>& variety);

// --- the output ---------------------------------------------------------------------
// Opens ReportOutput for ReportDestination: the console (nothing to open), the printer
// "PRN", or the file at the DOS path `fileName` (created, or emptied when it exists).
// Returns 0, or the DOS code of the failure (nothing is open then).
int OpenReportOutput(std::string_view fileName);
// Makes the open host descriptor ReportOutput, written as a report file is (and closed
// with it), for ReportDestination kDestFile.
void OpenReportOutputOnDescriptor(int fd);
// Sends text to ReportOutput: on the screen at the cursor in the current attributes.
void WriteReportText(std::string_view bytes);
// True once a write or the closing of ReportOutput has failed.
bool ReportOutputFailed();
// Closes ReportOutput (safe when nothing is open).
void CloseReportOutput();
bool ReportOutputOpen();

// Writes a one-line notice centred on row 14 and waits for a key.
void ShowReportNotice(std::string_view text);

// --- the report ---------------------------------------------------------------------
// Starts a page: the screen cleared or a form feed to the printer, the header lines and
// one empty line; LineCount counts them.
void PrintPageHeader();

// Writes the listing in catalog::SharedStampRec (with a series group line first in a
// General report) and, when the page is full, pauses (screen) or looks for a waiting key
// (printer, file) and starts the next page. Returns false when the report has ended
// here: the user aborted it with a key (EscapePressed is cleared), or a write failed
// ("Error Writing Report" shown and a key awaited); ReportOutput is closed then.
bool WriteReportLine();

// FinishReport without the key: the total, the filling of the page and the closing.
void EndReport();

// Ends the report: the catalog total of an Inventory report (no line end of its own),
// line ends up to LinesPerPage on the screen and the printer, closing ReportOutput, and a
// key awaited. A failed write shows "Error Writing Report" before that key.
void FinishReport();

// The line layout of one listing without its line end, as WriteReportLine writes it,
// and the listing's StampTotal left in StampTotal(). Needs SetReportLayout.
std::string FormatReportLine();

// Lines counted on the current page.
int LineCount();
// The value of the last listing's selected holdings, and the sum over the report.
platform::Real6 StampTotal();
platform::Real6 CatalogTotal();

// Texts shown on the screen while a report goes to the printer or a file, and on failure.
constexpr const char* kNoticeWritingPrinter = "Writing Report to Printer";
constexpr const char* kNoticeWritingFile = "Writing Report File: ";
constexpr const char* kNoticeCannotOpenFile = "Unable to Open Report File: ";
constexpr const char* kNoticeCannotOpenPrinter = "Unable to Open Printer";
constexpr const char* kNoticeWriteFailed = "Error Writing Report";

}  // namespace reports
