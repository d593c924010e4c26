// Listings as CSV (RFC 4180) in UTF-8, the way spreadsheets and other collection programs
// exchange them: the column names, a row per listing, the reading and checking of such a
// file, and the code page 437 <-> Unicode conversion and case folding the texts go through.
//
// Columns, in the order of the listing form (the header names them; a reader matches the
// names without regard to case and in any order):
//   catalog_type catalog_number catalog_variety alternate_type alternate_number
//   alternate_variety denomination issue_date description perforation series
//   quantity_issued number_in_pblp mint_value used_value pblp_value fdc_value
//   mint_inventory used_inventory pblp_inventory fdc_inventory
// Texts are the stored characters converted to Unicode (a type without the blank the form
// puts behind one letter, a variety of one blank empty); reals the shortest decimal text
// that reads back to the same six bytes; the five counts whole numbers. Rows end in CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/stamp_rec.h"
#include "platform/real6.h"

namespace exchange {

constexpr int kCsvFieldCount = 21;

// The header names, in the order of the listing form.
extern const std::array<const char*, kCsvFieldCount> kCsvFieldNames;

// --- characters --------------------------------------------------------------------------

// The UTF-8 text of code page 437 bytes (each byte through the program's table; 0 as a
// blank).
std::string Utf8FromCp437(std::string_view bytes);

// The code page 437 bytes of UTF-8 text. False, with the reason in `reason`, for bytes that
// are not UTF-8 and for a character that has no code page 437 form (a line break included);
// `out` then holds the bytes converted before the fault.
bool Cp437FromUtf8(std::string_view text, std::string& out, std::string& reason);

// The code page 437 bytes with every capital that has a small letter in the code page
// replaced by it (A-Z, and accented and Greek capitals such as Ö, Ä, É, Ñ, Σ).
std::string FoldCp437Case(std::string_view bytes);

// True when any text field of the listing contains `folded` (already case folded) after
// case folding; an empty text is found in every listing.
bool ListingContains(const catalog::StampRec& rec, std::string_view folded);

// --- numbers ------------------------------------------------------------------------------

// The shortest decimal text that the program's real conversion reads back to exactly these
// six bytes: plain digits for ordinary magnitudes ("12.5", "0.07", "1500000"), exponent
// form beyond them ("1.5E+30"). A real whose exponent byte is 0 is zero whatever the other
// bytes hold, and is written "0".
std::string ShortestRealText(platform::Real6 value);

// --- writing ------------------------------------------------------------------------------

// One CSV field: quoted when it holds a comma, a quote, a line break or a blank at either
// end, inner quotes doubled.
std::string CsvField(std::string_view text);
// The header row and the row of one listing, each ended by CR LF.
std::string CsvHeaderRow();
std::string CsvListingRow(const catalog::StampRec& rec);

// --- reading ------------------------------------------------------------------------------

// A fault found in a CSV file: the line its record starts on (1 is the header), the column
// or field it concerns, and why.
struct CsvFault {
  int line = 0;
  std::string field;
  std::string reason;
};

// One record of the file with the line it starts on.
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits CSV text into records: a UTF-8 byte-order mark at the start is skipped, records
// end in CR LF or LF (a last one may have no end), fields are separated by commas and may
// be quoted ("" stands for a quote inside, and commas and line breaks are kept there). A
// line without any character is no record. Quoting faults (a quote never closed, a
// character after a closing quote, a quote inside an unquoted field) are added to `faults`;
// the record they are in is then left out.
std::vector<CsvRecord> SplitCsv(std::string_view text, std::vector<CsvFault>& faults);

// The column of each header field: the index into kCsvFieldNames, matched without regard to
// case. Unknown and repeated names are added to `faults` (line 1).
std::vector<int> MapCsvHeader(const CsvRecord& header, std::vector<CsvFault>& faults);

// Fills `rec` from one record by the header's columns, checked as the listing form checks
// what is typed: a text longer than its field, a character with no code page 437 form, a
// number its field would refuse (a count outside -32768..32767 included) and a listing with
// neither a catalog nor an alternate number are added to `faults`. A missing column or an
// empty field is an empty text or 0. Types are stored upper case and a one-character type
// with a blank behind it, an empty variety as a blank, as the form stores them. RecStatus
// is 0. False when a fault was found.
bool ReadCsvListing(const CsvRecord& record, const std::vector<int>& columns,
                    catalog::StampRec& rec, std::vector<CsvFault>& faults);

}  // namespace exchange
