// Export and import of listings: a file of raw 161-byte records, or a fixed-width text
// file with one 163-character line per listing, so a catalog can move to another program.
//
// RecordFile: records of exactly 161 bytes in the StampRec layout (catalog/stamp_rec.h),
// one after the other; no header, no count, no separator. Only records whose first four
// bytes (RecStatus) are 0 are imported.
//
// SdfFile: one line per listing, 163 characters and CR LF, no header line. Texts are
// left-aligned and blank-filled to their capacity, numbers right-aligned.
//   columns  width  field          written as
//     1-2      2    CatType        text
//     3-12    10    CatNumber      text
//    13        1    CatVariety     text
//    14-15     2    AltType        text
//    16-25    10    AltNumber      text
//    26        1    AltVariety     text
//    27-36    10    IssueDate      text
//    37-46    10    Denomination   text
//    47-76    30    Description    text
//    77-86    10    Perforation    text
//    87-106   20    Series         text
//   107-116   10    QtyIssued      real, no decimals
//   117-119    3    NumInPBLP      integer
//   120-127    8    MintValue      real, 2 decimals
//   128-135    8    UsedValue      real, 2 decimals
//   136-143    8    PBLPValue      real, 2 decimals
//   144-151    8    FDCValue       real, 2 decimals
//   152-154    3    MintInv        integer
//   155-157    3    UsedInv        integer
//   158-160    3    PBLPInv        integer
//   161-163    3    FDCInv         integer
// A real too wide for its column keeps as many decimals as fit; if even none fit it is
// written in exponent form (1.2346E+12) with as many digits as fit, so every column holds.
// An integer outside -99..999 is written whole and widens its column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/stamp_rec.h"
#include "platform/real6.h"

namespace exchange {

// The item of the format bar: which file layout an export or import uses.
using ExchangeFormat = std::int16_t;
constexpr ExchangeFormat kRecordFile = 1;
constexpr ExchangeFormat kSdfFile = 2;
constexpr ExchangeFormat kQuitFormat = 3;

constexpr int kSdfLineLength = 163;

// The number text of an SdfFile column: fixed point with `decimals` digits when that fits
// `width`, else with fewer decimals, else in exponent form with as many significant digits
// as fit. The result is exactly `width` characters and reads back with the real conversion.
std::string FormatSdfReal(platform::Real6 value, int width, int decimals);
void AppendSdfReal(std::string& line, platform::Real6 value, int width, int decimals);

// The 163 characters of the SdfFile line of `rec` (without CR LF).
std::string MakeSdfLine(const catalog::StampRec& rec);
// The same line appended to `line`, for a writer that keeps one string for every line.
void AppendSdfLine(std::string& line, const catalog::StampRec& rec);

// Fills every field of `rec` from an SdfFile line and sets RecStatus to 0: texts trimmed of
// blanks, numbers that do not convert (or columns the line does not reach) 0. Of a longer
// line only the first 255 characters count, and of those only the columns' 163.
void ReadSdfLine(std::string_view line, catalog::StampRec& rec);

// Asks for a file name and writes every listing of the open catalog to it in the order of
// the active index (AlternateIndex in alternate mode), so a listing without a number in
// that catalog is left out. Nothing happens for kQuitFormat or without open catalog
// files. A file that cannot be created, or a failed write, is reported on row 14 with a
// pause; the catalog stays as it is. Leaves both indexes without a current position and
// the last listing written in the shared StampRec buffer.
void ExportCatalog(ExchangeFormat format);

// Asks for a file name and adds every listing of that file to the data file as a new
// record; the indexes are not touched (the caller rebuilds them). Nothing happens for
// kQuitFormat or without open catalog files. A file that cannot be opened, a read failure
// or an incomplete last record is reported on row 14 with a pause; listings already added
// stay. The data file's header is on disk afterwards.
void ImportCatalog(ExchangeFormat format);

}  // namespace exchange
