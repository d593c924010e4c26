// The CSV reader on any bytes, shared by the libFuzzer target fuzz_csv and its replay in the
// tests: the file is split, its first record taken as the header and every other read as a
// listing, with no crash and no undefined behaviour; and every listing that reads without a
// fault is written as a row again and read back to the same 161 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/stamp_rec.h"
#include "exchange/csv.h"

namespace csvfuzz {

// "" when every property held, else a description of the one that broke.
inline std::string RunCsv(const std::uint8_t* data, std::size_t size) {
  std::vector<exchange::CsvFault> faults;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<exchange::CsvRecord> records = exchange::SplitCsv(text, faults);
  if (records.empty()) return "";
  const std::vector<int> columns = exchange::MapCsvHeader(records.front(), faults);
  std::vector<int> all(exchange::kCsvFieldCount);
  for (int k = 0; k < exchange::kCsvFieldCount; ++k) all[static_cast<std::size_t>(k)] = k;
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].line < 1) return "a record without a line";
    catalog::StampRec rec;
    std::vector<exchange::CsvFault> rowFaults;
    if (!exchange::ReadCsvListing(records[i], columns, rec, rowFaults)) {
      if (rowFaults.empty()) return "a refused row without a fault";
      continue;
    }
    if (!rowFaults.empty()) return "an accepted row with a fault";
    std::vector<exchange::CsvFault> again;
    std::vector<exchange::CsvRecord> row = exchange::SplitCsv(exchange::CsvListingRow(rec), again);
    if (row.size() != 1 || !again.empty()) return "a written row does not split into one record";
    catalog::StampRec back;
    if (!exchange::ReadCsvListing(row.front(), all, back, again)) {
      return "a written row is refused: " + again.front().field + ": " + again.front().reason;
    }
    std::uint8_t a[catalog::kStampRecSize], b[catalog::kStampRecSize];
    catalog::PackStampRec(rec, a);
    catalog::PackStampRec(back, b);
    for (std::size_t k = 0; k < catalog::kStampRecSize; ++k) {
      if (a[k] != b[k]) return "a written row reads back otherwise at byte " + std::to_string(k);
    }
  }
  return "";
}

}  // namespace csvfuzz
