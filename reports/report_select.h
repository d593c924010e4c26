// The reports action of the main menu: the choice of report type, range and destination,
// the partial key range, and the walk through the active catalog that feeds the writer.
#pragma once

#include <cstdint>

#include "catalog/stamp_rec.h"
#include "ui/menus.h"

namespace reports {

// The three bars of the reports screen, all drawn on row 3 (descriptions on row 4).
const ui::BarMenu& ReportTypeBar();
const ui::BarMenu& ReportRangeBar();
const ui::BarMenu& ReportDestBar();

// Main menu item 5. Does nothing while the catalog files are closed. Otherwise asks for
// type, range (and for a partial report the first and last key) and destination, opens
// the output and lists every selected listing of the active catalog in key order.
// Returns when the report is finished, abandoned (Esc or Quit in a bar: nothing is
// opened), aborted at a page break, or when its output cannot be opened or written
// (a notice on row 14 and a key awaited). The catalog files stay open throughout.
void PrintReports();

// Steps 6 to 8 of a report whose output is open: both indexes rewound, the first page
// started, and every selected listing of the active catalog written in key order (for a
// partial report from the first key to the last that AskReportRange took). False when the
// report ended on the way (aborted or failed); its output is closed then.
bool WalkReport();

// The report of these choices as a file report would hold it, written to the open host
// descriptor `fd` (which is closed afterwards), without the screen; `start` and `end` are
// the keys of a partial report. Returns 0, or 1 when a write failed.
int WriteReportToDescriptor(int fd, std::int16_t type, std::int16_t range,
                            const catalog::CatalogKey& start, const catalog::CatalogKey& end);

// Asks for the first and the last key of a partial report in the identification of the
// active catalog, showing both on rows 19 and 20. The keys are taken as entered; a last
// key below the first simply lists nothing.
void AskReportRange();

// Whether a listing with these inventory counts belongs to a report of `range`: every
// listing for Catalog (1) and Partial (2); for Mint (3), Used (4), PB/LP (5) and FDC (6)
// only a count of that kind above 0; never for any other range.
bool PassesInventoryFilter(std::int16_t range, std::int16_t mint, std::int16_t used,
                           std::int16_t pblp, std::int16_t fdc);

}  // namespace reports
