/*
 * Carries listings between their stored form and CSV text. Going out, CsvListingRow turns the
 * stored code page 437 bytes into UTF-8, writes reals with as few digits as read back, and quotes
 * where needed. Coming in, SplitCsv cuts the text into records, MapCsvHeader turns the header
 * record into column indexes, and ReadCsvListing uses those indexes to fill one listing from a
 * record. Each of these three steps appends what it refuses to the fault list it is given. The
 * tables for Unicode and for case folding are built on first use and shared from then on.
 */
#include "exchange/csv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/conversions.h"
#include "platform/cp437.h"
#include "ui/screen.h"

namespace exchange {

// The position of a name is its column index. CsvListingRow builds its fields in this order and
// ReadCsvListing picks its values by these numbers, so a change here must be made in both.
const std::array<const char*, kCsvFieldCount> kCsvFieldNames = {
    "catalog_type",     "catalog_number",    "catalog_variety", "alternate_type",
    "alternate_number", "alternate_variety", "denomination",    "issue_date",
    "description",      "perforation",       "series",          "quantity_issued",
    "number_in_pblp",   "mint_value",        "used_value",      "pblp_value",
    "fdc_value",        "mint_inventory",    "used_inventory",  "pblp_inventory",
    "fdc_inventory",
};

namespace {

using catalog::StampRec;

// --- characters ---------------------------------------------------------------------------

// Unicode back to code page 437. The table shows byte 0 as a blank too; the blank itself is
// byte 32.
const std::map<char32_t, std::uint8_t>& UnicodeToCp437() {
  // Built at the first call and kept. emplace does not replace an entry, so if two bytes showed
  // the same character, the lower byte would win.
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> t;
    for (int b = 1; b < 256; ++b) {
      t.emplace(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)),
                static_cast<std::uint8_t>(b));
    }
    return t;
  }();
  return table;
}

// The small letter of a capital, for the scripts code page 437 has letters of.
char32_t LowerOf(char32_t u) {
  // In all three ranges the small letter lies 32 above the capital: 0x3A3 (Σ) becomes 0x3C3 (σ).
  if (u >= U'A' && u <= U'Z') return u + 32;
  // 0xD7 is the multiplication sign; adding 32 would make it the division sign 0xF7.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 32;     // Latin-1 capitals
  // 0x3A2 is unassigned, and 32 above it lies the final sigma.
  if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return u + 32;  // Greek capitals
  return u;
}

const std::array<std::uint8_t, 256>& FoldTable() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b] = static_cast<std::uint8_t>(b);
      char32_t lower = LowerOf(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      auto it = UnicodeToCp437().find(lower);
      // A capital whose small letter the code page lacks keeps its own byte. Byte 0 is left out
      // because it decodes as a blank and would otherwise fold to byte 32.
      if (b != 0 && it != UnicodeToCp437().end()) t[b] = it->second;
    }
    return t;
  }();
  return table;
}

std::string HexCode(char32_t u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
  return buf;
}

// Decodes one UTF-8 character at text[i]; false for a byte sequence that is not UTF-8
// (overlong forms and surrogates included).
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& u) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  int extra = 0;
  // The smallest character that needs a sequence of this length. The bytes C1 81 decode to 0x41,
  // which is below 0x80, and so are refused as overlong.
  char32_t min = 0;
  if (b0 < 0x80) {
    u = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, u = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, u = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, u = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // i + extra is the index of the last byte of the sequence. Testing it here lets the loop below
  // read without a bounds check of its own.
  if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    // Each following byte adds six bits. E2 82 AC starts as 0x02, becomes 0x82 and then 0x20AC,
    // the euro sign.
    u = (u << 6) | (b & 0x3F);
  }
  if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
  // i moves only once the character is accepted; after a failure it still points at the first byte
  // of the bad sequence.
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

// --- numbers ------------------------------------------------------------------------------

bool ReadsBackTo(const std::string& text, platform::Real6 value) {
  // Judged by the same ConvertReal that ReadReal calls, so a text accepted here gives the same
  // value when it is imported.
  platform::RealConversion r = platform::ConvertReal(text);
  return r.ok && r.value == value;
}

// The value rounded to `digits` significant digits, written in plain digits when its
// magnitude is ordinary and in exponent form otherwise.
std::string DecimalText(double v, int digits) {
  char buf[64];
  // One digit stands before the point in this form, so the precision is one less than the digits
  // wanted.
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
  std::string s = buf;
  const std::size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  std::string mantissa = s.substr(0, e);
  const bool negative = mantissa[0] == '-';
  std::string ds;  // the significant digits alone
  for (char c : mantissa)
    if (c >= '0' && c <= '9') ds.push_back(c);
  while (ds.size() > 1 && ds.back() == '0') ds.pop_back();
  std::string out = negative ? "-" : "";
  const int n = static_cast<int>(ds.size());
  // The plain form runs from six zeros behind the point (exponent -7) to 21 digits in front of it
  // (exponent 20).
  if (exponent >= -7 && exponent < 21) {
    if (exponent < 0) {
      // 0.07 has exponent -2 and the digit "7": one zero goes between the point and the digit.
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + ds;
    } else if (exponent + 1 >= n) {
      // 1500000 has exponent 6 and the digits "15", so 6 + 1 - 2 = 5 zeros follow them.
      out += ds + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
    } else {
      // 12.5 has exponent 1 and the digits "125": the first two go in front of the point.
      out += ds.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
             ds.substr(static_cast<std::size_t>(exponent + 1));
    }
    return out;
  }
  out += ds.substr(0, 1);
  if (n > 1) out += "." + ds.substr(1);
  out += exponent < 0 ? "E-" : "E+";
  out += std::to_string(std::abs(exponent));
  return out;
}

// --- reading ------------------------------------------------------------------------------

template <std::size_t N>
bool ReadText(std::string_view text, const char* name, int line, platform::CountedString<N>& field,
              std::vector<CsvFault>& faults) {
  std::string bytes, reason;
  if (!Cp437FromUtf8(text, bytes, reason)) {
    faults.push_back({line, name, reason});
    return false;
  }
  // The length is measured after conversion, in code page bytes: "Ö" takes two bytes of UTF-8 but
  // one place in the field. A text that is too long is refused, not cut, and the field keeps what
  // it held.
  if (bytes.size() > N) {
    faults.push_back(
        {line, name,
         std::to_string(bytes.size()) + " characters, the field holds " + std::to_string(N)});
    return false;
  }
  field = bytes;
  return true;
}

std::string Trimmed(std::string_view text) {
  std::string s(text);
  ui::TrimSpaces(s);
  return s;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

bool ReadReal(std::string_view text, const char* name, int line, platform::Real6& value,
              std::vector<CsvFault>& faults) {
  std::string s = Trimmed(text);
  // As the form's field: empty is 0, and a leading point stands for "0.".
  if (s.empty()) s.assign(1, '0');
  if (s[0] == '.') s.insert(0, 1, '0');
  platform::RealConversion r = platform::ConvertReal(s);
  if (!r.ok) {
    faults.push_back({line, name, Quoted(text) + " is not a number"});
    return false;
  }
  value = r.value;
  return true;
}

bool ReadCount(std::string_view text, const char* name, int line, std::int16_t& value,
               std::vector<CsvFault>& faults) {
  std::string s = Trimmed(text);
  if (s.empty()) s.assign(1, '0');
  platform::IntConversion r = platform::ConvertInteger(s);
  if (!r.ok) {
    faults.push_back({line, name, Quoted(text) + " is not a whole number"});
    return false;
  }
  // The form keeps the low 16 bits of what it reads; a file's larger number would come in
  // as another one, so it is refused.
  if (r.value < -32768 || r.value > 32767) {
    faults.push_back({line, name, std::string(text) + " is outside -32768..32767"});
    return false;
  }
  // The range test above makes this cast exact; without it 70000 would be stored as 4464.
  value = static_cast<std::int16_t>(r.value);
  return true;
}

}  // namespace

// --- characters -----------------------------------------------------------------------------

std::string Utf8FromCp437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) out += platform::Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return out;
}

bool Cp437FromUtf8(std::string_view text, std::string& out, std::string& reason) {
  out.clear();
  // The loop has no step of its own: DecodeUtf8 moves i past each character it accepts.
  for (std::size_t i = 0; i < text.size();) {
    char32_t u = 0;
    if (!DecodeUtf8(text, i, u)) {
      reason = "not UTF-8 text";
      return false;
    }
    auto it = UnicodeToCp437().find(u);
    if (it == UnicodeToCp437().end()) {
      // A quoted CSV field may hold a line break, so one can reach this point; it gets a reason of
      // its own because a code number would tell the user little.
      if (u == U'\n' || u == U'\r') {
        reason = "a line break, which a field cannot hold";
      } else {
        reason = "character " + HexCode(u) + " has no code page 437 form";
      }
      return false;
    }
    out.push_back(static_cast<char>(it->second));
  }
  return true;
}

std::string FoldCp437Case(std::string_view bytes) {
  std::string out(bytes);
  // The inner cast keeps bytes above 127 from becoming negative indexes where char is signed.
  for (char& c : out) c = static_cast<char>(FoldTable()[static_cast<std::uint8_t>(c)]);
  return out;
}

bool ListingContains(const StampRec& rec, std::string_view folded) {
  // Each text is folded and searched by itself, so a match cannot run from one field into the
  // next. The numeric fields take no part.
  for (std::string_view text :
       {rec.CatType.View(), rec.CatNumber.View(), rec.CatVariety.View(), rec.AltType.View(),
        rec.AltNumber.View(), rec.AltVariety.View(), rec.Denomination.View(), rec.IssueDate.View(),
        rec.Description.View(), rec.Perforation.View(), rec.Series.View()}) {
    if (FoldCp437Case(text).find(folded) != std::string::npos) return true;
  }
  return false;
}

// --- numbers ----------------------------------------------------------------------------------

std::string ShortestRealText(platform::Real6 value) {
  if (value.b[0] == 0) return "0";
  const double v = platform::Real6ToDouble(value);
  // A Real6 is exactly a double, and 17 digits name every double; the search never fails.
  for (int digits = 1; digits <= 17; ++digits) {
    // The count of digits grows from 1, so the first text that reads back is the shortest. A real
    // read from "0.07" is done at one digit, although its six bytes hold only a value close to
    // 0.07.
    std::string text = DecimalText(v, digits);
    if (ReadsBackTo(text, value)) return text;
  }
  return DecimalText(v, 17);
}

// --- writing ------------------------------------------------------------------------------

std::string CsvField(std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  // The text 2" red comes out as "2"" red", which SplitCsv turns back into 2" red.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvHeaderRow() {
  std::string row;
  for (const char* name : kCsvFieldNames) {
    // No column name is empty, so the row is empty only in front of the first one.
    if (!row.empty()) row += ',';
    row += name;
  }
  return row + "\r\n";
}

std::string CsvListingRow(const StampRec& r) {
  auto text = [](std::string_view bytes) { return CsvField(Utf8FromCp437(bytes)); };
  // The blank the form puts behind a one-letter type and into an empty variety is the
  // form's own; a reader of the file puts it back.
  auto type = [&](std::string_view t) {
    // "A " is written as "A". A type of two blanks is left whole, since shortening it would change
    // what is read back.
    return text(t.size() == 2 && t[1] == ' ' && t[0] != ' ' ? t.substr(0, 1) : t);
  };
  auto variety = [&](std::string_view v) { return text(v == " " ? std::string_view() : v); };
  auto real = [](platform::Real6 v) { return ShortestRealText(v); };
  auto count = [](std::int16_t n) { return std::to_string(n); };
  const std::string fields[kCsvFieldCount] = {
      type(r.CatType),     text(r.CatNumber),     variety(r.CatVariety), type(r.AltType),
      text(r.AltNumber),   variety(r.AltVariety), text(r.Denomination),  text(r.IssueDate),
      text(r.Description), text(r.Perforation),   text(r.Series),        real(r.QtyIssued),
      count(r.NumInPBLP),  real(r.MintValue),     real(r.UsedValue),     real(r.PBLPValue),
      real(r.FDCValue),    count(r.MintInv),      count(r.UsedInv),      count(r.PBLPInv),
      count(r.FDCInv),
  };
  std::string row;
  for (int i = 0; i < kCsvFieldCount; ++i) {
    // The index is tested here, not the row as in the header: an empty first field leaves the row
    // empty, and its comma would be lost.
    if (i > 0) row += ',';
    row += fields[i];
  }
  return row + "\r\n";
}

// --- reading ------------------------------------------------------------------------------

std::vector<CsvRecord> SplitCsv(std::string_view text, std::vector<CsvFault>& faults) {
  std::vector<CsvRecord> records;
  // substr stops at the end of the text, so fewer than three bytes do no harm.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t i = 0;
  // Counts lines of the text, not records. Line breaks inside quoted fields count too, so the
  // records behind them still get their right line.
  int line = 1;
  const std::size_t n = text.size();
  while (i < n) {
    CsvRecord rec;
    rec.line = line;
    // A line with nothing on it, such as the end a spreadsheet leaves, is no record.
    if (text[i] == '\n' || (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
      i += text[i] == '\r' ? 2 : 1;
      ++line;
      continue;
    }
    bool bad = false;
    std::string field;
    for (;;) {
      // One field, starting at text[i].
      field.clear();
      if (i < n && text[i] == '"') {
        // line moves on while the quoted text is read, so the line of the opening quote is kept
        // for the fault.
        const int opened = line;
        ++i;
        bool closed = false;
        while (i < n) {
          if (text[i] == '"') {
            // A doubled quote has to be recognized before a single one is taken as the end: "a""b"
            // gives a"b.
            if (i + 1 < n && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
        if (!closed) {
          faults.push_back({opened, "field " + std::to_string(rec.fields.size() + 1),
                            "a quote opened here is never closed"});
          // The open quote has swallowed the rest of the text, so no further record can be found;
          // the ones already complete are returned.
          return records;
        }
        if (i < n && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') &&
            !(text[i] == '\r' && i + 1 == n)) {
          // bad keeps a record with several misplaced quotes down to one such fault. Reading goes
          // on behind it, so that the next record starts at the right place.
          if (!bad) {
            faults.push_back({rec.line, "field " + std::to_string(rec.fields.size() + 1),
                              "a character follows the closing quote"});
          }
          bad = true;
          while (i < n && text[i] != ',' && text[i] != '\n') ++i;
        }
      } else {
        while (i < n && text[i] != ',' && text[i] != '\n') {
          // A CR ends the field only in front of an LF or at the end of the text; elsewhere it
          // stays in the field as a character.
          if (text[i] == '\r' && (i + 1 == n || text[i + 1] == '\n')) break;
          if (text[i] == '"' && !bad) {
            faults.push_back({rec.line, "field " + std::to_string(rec.fields.size() + 1),
                              "a quote inside a field that does not begin with one"});
            bad = true;
          }
          field += text[i++];
        }
      }
      // Fields of a bad record are added as well, because the field number in a fault is taken
      // from this count.
      rec.fields.push_back(field);
      if (i < n && text[i] == ',') {
        // A comma promises another field even at the end of the text: "a,b," gives three fields,
        // the last one empty.
        ++i;
        continue;
      }
      // The end of the record: CR LF, LF, or the end of the text.
      if (i < n && text[i] == '\r') ++i;
      if (i < n && text[i] == '\n') ++i;
      ++line;
      break;
    }
    if (!bad) records.push_back(std::move(rec));
  }
  return records;
}

std::vector<int> MapCsvHeader(const CsvRecord& header, std::vector<CsvFault>& faults) {
  std::vector<int> columns;
  std::vector<bool> seen(kCsvFieldCount, false);
  for (const std::string& raw : header.fields) {
    std::string name = Trimmed(raw);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Stays -1 for an unknown name, which ReadCsvListing then skips.
    int index = -1;
    for (int k = 0; k < kCsvFieldCount; ++k) {
      if (name == kCsvFieldNames[k]) index = k;
    }
    if (index < 0) {
      faults.push_back({header.line, raw, "unknown column"});
    } else if (seen[index]) {
      faults.push_back({header.line, raw, "column named twice"});
    } else {
      seen[index] = true;
    }
    // One entry is added for each header field, faulty or not, so that entry k keeps belonging to
    // field k of the records.
    columns.push_back(index);
  }
  return columns;
}

bool ReadCsvListing(const CsvRecord& record, const std::vector<int>& columns, StampRec& rec,
                    std::vector<CsvFault>& faults) {
  // The list may already hold faults of other records, so success is judged by whether it has
  // grown, not by whether it is empty.
  const std::size_t before = faults.size();
  std::string value[kCsvFieldCount];
  for (std::size_t k = 0; k < record.fields.size(); ++k) {
    // A record longer than the header gives one fault, whatever the number of extra fields. A
    // shorter one gives none: its missing values stay empty and read as an empty text or 0.
    if (k >= columns.size()) {
      faults.push_back({record.line, "field " + std::to_string(k + 1),
                        "the header has only " + std::to_string(columns.size()) + " columns"});
      break;
    }
    if (columns[k] >= 0) value[columns[k]] = record.fields[k];
  }
  const int line = record.line;
  const auto& names = kCsvFieldNames;
  // Cleared first, so nothing of an earlier listing remains in a field whose value is refused
  // below.
  rec = StampRec{};
  // The results of these calls are not looked at, so that one pass reports each bad field of the
  // record instead of stopping at the first.
  ReadText(value[0], names[0], line, rec.CatType, faults);
  ReadText(value[1], names[1], line, rec.CatNumber, faults);
  ReadText(value[2], names[2], line, rec.CatVariety, faults);
  ReadText(value[3], names[3], line, rec.AltType, faults);
  ReadText(value[4], names[4], line, rec.AltNumber, faults);
  ReadText(value[5], names[5], line, rec.AltVariety, faults);
  ReadText(value[6], names[6], line, rec.Denomination, faults);
  ReadText(value[7], names[7], line, rec.IssueDate, faults);
  ReadText(value[8], names[8], line, rec.Description, faults);
  ReadText(value[9], names[9], line, rec.Perforation, faults);
  ReadText(value[10], names[10], line, rec.Series, faults);
  ReadReal(value[11], names[11], line, rec.QtyIssued, faults);
  ReadCount(value[12], names[12], line, rec.NumInPBLP, faults);
  ReadReal(value[13], names[13], line, rec.MintValue, faults);
  ReadReal(value[14], names[14], line, rec.UsedValue, faults);
  ReadReal(value[15], names[15], line, rec.PBLPValue, faults);
  ReadReal(value[16], names[16], line, rec.FDCValue, faults);
  ReadCount(value[17], names[17], line, rec.MintInv, faults);
  ReadCount(value[18], names[18], line, rec.UsedInv, faults);
  ReadCount(value[19], names[19], line, rec.PBLPInv, faults);
  ReadCount(value[20], names[20], line, rec.FDCInv, faults);

  // Stored as the listing form stores what is typed, so that the screens find the keys.
  for (platform::CountedString<2>* type : {&rec.CatType, &rec.AltType}) {
    *type = ui::UpperStr(type->View());
    // Undoes the shortening in CsvListingRow: "a" is stored as "A ". An empty type stays empty.
    if (type->Length() == 1) *type = type->Str() + " ";
  }
  for (platform::CountedString<1>* variety : {&rec.CatVariety, &rec.AltVariety}) {
    if (variety->Empty()) *variety = " ";
  }
  // Asked only when the record has no other fault. A catalog number that was refused leaves its
  // field empty and would otherwise be reported a second time as missing.
  if (faults.size() == before && rec.CatNumber.Empty() && rec.AltNumber.Empty()) {
    faults.push_back({line, names[1], "neither a catalog_number nor an alternate_number"});
  }
  return faults.size() == before;
}

}  // namespace exchange
