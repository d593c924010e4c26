#include "exchange/exchange.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/utilities.h"
#include "platform/conversions.h"
#include "platform/dosfs.h"
#include "platform/hostio.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/journal.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "ui/editor.h"
#include "ui/screen.h"

namespace exchange {

namespace {

constexpr int kNameCapacity = 64;
constexpr int kNameWidth = 40;
constexpr int kNameRow = 12;
constexpr int kNameCol = 10;
constexpr int kPromptRow = 23;
constexpr int kPromptCol = 10;
constexpr int kNoticeRow = 14;
constexpr int kImportProgressRow = 13;
constexpr ui::TextStyle kNoticeStyle = ui::kStyleKeep;  // leaves style 0 in force
constexpr std::size_t kRecordsPerChunk = 256;
constexpr std::size_t kChunkBytes = kRecordsPerChunk * catalog::kStampRecSize;
// Records imported between two requests to the host to start writing them: about 10 MB.
constexpr std::size_t kWritebackRecords = 65536;

// Columns of the SdfFile line, in stored order (1-based first column, width).
struct Column {
  int first;
  int width;
};
constexpr Column kCatType{1, 2}, kCatNumber{3, 10}, kCatVariety{13, 1}, kAltType{14, 2},
    kAltNumber{16, 10}, kAltVariety{26, 1}, kIssueDate{27, 10}, kDenomination{37, 10},
    kDescription{47, 30}, kPerforation{77, 10}, kSeries{87, 20}, kQtyIssued{107, 10},
    kNumInPBLP{117, 3}, kMintValue{120, 8}, kUsedValue{128, 8}, kPBLPValue{136, 8},
    kFDCValue{144, 8}, kMintInv{152, 3}, kUsedInv{155, 3}, kPBLPInv{158, 3}, kFDCInv{161, 3};
constexpr int kValueDecimals = 2;

// --- the line writer ------------------------------------------------------------------

template <std::size_t N>
void AppendText(std::string& line, const platform::CountedString<N>& text) {
  const std::size_t at = line.size();
  line.resize(at + N, ' ');
  std::memcpy(line.data() + at, text.data, text.Length());
}

// Exponent form "d.dddE+x" of |value| >= 1 with `fraction` digits behind the point,
// rounded half up on the exact decimal expansion, as the fixed-point texts are.
std::string FormatExponent(double value, int fraction) {
  // 60 significant digits hold the exact expansion of every real of 1 or more.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.60e", std::fabs(value));
  std::string digits;
  int exponent = 0;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  exponent = std::atoi(p + 1);
  std::string kept = digits.substr(0, static_cast<std::size_t>(fraction) + 1);
  if (digits[kept.size()] >= '5') {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++exponent;
    }
  }
  std::string text = value < 0 ? "-" : "";
  text.push_back(kept[0]);
  if (fraction > 0) {
    text.push_back('.');
    text.append(kept, 1, std::string::npos);
  }
  text.append(exponent < 0 ? "E-" : "E+");
  text.append(std::to_string(std::abs(exponent)));
  return text;
}

// --- the line reader ------------------------------------------------------------------

// The counting part of a line as its columns are read: `length` characters (at most
// kSdfLineLength) at `bytes`, blanks behind them up to kSdfLineLength, and kPadding more
// bytes readable, so that every column can be read at its fixed place, several bytes at
// a time.
constexpr std::size_t kPadding = 32;  // more than the widest text
struct LineColumns {
  const char* bytes;
  std::size_t length;
};

// A short line, or one without room behind it, copied with blanks behind it.
struct PaddedLine {
  char bytes[kSdfLineLength + kPadding];
};

LineColumns PadLine(std::string_view line, PaddedLine& padded) {
  const std::size_t length = std::min(line.size(), static_cast<std::size_t>(kSdfLineLength));
  std::memset(padded.bytes, ' ', sizeof padded.bytes);
  std::memcpy(padded.bytes, line.data(), length);
  return {padded.bytes, length};
}

// The column's characters, cut where the line ends.
std::string_view ColumnText(LineColumns line, Column c) {
  auto first = static_cast<std::size_t>(c.first - 1);
  if (first >= line.length) return {};
  return {line.bytes + first, std::min(static_cast<std::size_t>(c.width), line.length - first)};
}

std::uint64_t LoadWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// One bit for each of the first `width` characters at text that is not a blank, the
// first character's the lowest (the characters as they lie in memory, eight at a time).
template <int width>
std::uint64_t NonBlankMarks(const char* text) {
  static_assert(width <= 64);
  constexpr std::uint64_t kHigh = 0x8080808080808080ull, kBlanks = 0x2020202020202020ull;
  std::uint64_t marks = 0;
  for (int at = 0; at < width; at += 8) {
    std::uint64_t x = LoadWord(text + at) ^ kBlanks;
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    const std::uint64_t nonZero = (((x & ~kHigh) + ~kHigh) | x) & kHigh;
    marks |= (((nonZero >> 7) * 0x0102040810204080ull) >> 56) << at;
  }
  return width == 64 ? marks : marks & ((std::uint64_t{1} << width) - 1);
}

// Sets data[0, length) from `from`, leaving data[length, N) as it was: whole words where
// the field has them (`from` must have N bytes readable). The words are all read before
// any is written, the last one overlapping the one before it.
template <std::size_t N>
void CopyInFront(char* data, const char* from, std::size_t length) {
  if constexpr (N < 8) {
    for (std::size_t i = 0; i < N; ++i) data[i] = i < length ? from[i] : data[i];
  } else {
    constexpr std::size_t kWords = (N + 7) / 8;
    std::uint64_t words[kWords];
    for (std::size_t k = 0; k < kWords; ++k) {
      const std::size_t at = std::min(8 * k, N - 8);
      const std::size_t kept = length > at ? length - at : 0;
      std::uint64_t mask = kept >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kept)) - 1;
      if constexpr (std::endian::native == std::endian::big) mask = __builtin_bswap64(mask);
      words[k] = (LoadWord(from + at) & mask) | (LoadWord(data + at) & ~mask);
    }
    for (std::size_t k = 0; k < kWords; ++k)
      std::memcpy(data + std::min(8 * k, N - 8), &words[k], sizeof words[k]);
  }
}

// The column without its trailing, then leading blanks, as TrimSpaces leaves it. The
// blanks behind the line read as the columns the line lacks, which trim to nothing. The
// field's bytes behind the new length keep what they held, as an assignment leaves them.
template <std::size_t N>
void ReadText(LineColumns line, Column c, platform::CountedString<N>& field) {
  assert(c.width == static_cast<int>(N));  // the column is as wide as its field
  static_assert(N <= kPadding);
  const char* text = line.bytes + (c.first - 1);
  const std::uint64_t marks = NonBlankMarks<static_cast<int>(N)>(text);
  std::size_t length = 0;
  if (marks != 0) {
    const auto begin = static_cast<std::size_t>(std::countr_zero(marks));
    const auto end = static_cast<std::size_t>(64 - std::countl_zero(marks));
    length = end - begin;
    CopyInFront<N>(field.data, text + begin, length);
  }
  field.SetLength(length);
}

void ReadReal(LineColumns line, Column c, platform::Real6& value) {
  platform::ConvertRealPadded(ColumnText(line, c), value);
}

// A count: the usual form (blanks, a sign, digits) read all at once, anything else as the
// integer conversion reads it.
std::int16_t ReadInteger(LineColumns line, Column c) {
  const std::string_view text = ColumnText(line, c);
  platform::PlainDecimal number;
  std::int32_t value = 0;
  if (platform::ReadPlainDecimal(text.data(), text.size(), number) && number.decimals == 0 &&
      number.digits <= 2147483647u) {
    value = static_cast<std::int32_t>(number.negative ? 0 - number.digits : number.digits);
  } else {
    platform::IntConversion r = platform::ConvertInteger(text);
    value = r.ok ? r.value : 0;
  }
  // Only the low 16 bits are kept, as in every integer field.
  return static_cast<std::int16_t>(value);
}

void ReadColumns(LineColumns line, catalog::StampRec& rec) {
  rec.RecStatus = 0;
  ReadText(line, kCatType, rec.CatType);
  ReadText(line, kCatNumber, rec.CatNumber);
  ReadText(line, kCatVariety, rec.CatVariety);
  ReadText(line, kAltType, rec.AltType);
  ReadText(line, kAltNumber, rec.AltNumber);
  ReadText(line, kAltVariety, rec.AltVariety);
  ReadText(line, kIssueDate, rec.IssueDate);
  ReadText(line, kDenomination, rec.Denomination);
  ReadText(line, kDescription, rec.Description);
  ReadText(line, kPerforation, rec.Perforation);
  ReadText(line, kSeries, rec.Series);
  ReadReal(line, kQtyIssued, rec.QtyIssued);
  rec.NumInPBLP = ReadInteger(line, kNumInPBLP);
  ReadReal(line, kMintValue, rec.MintValue);
  ReadReal(line, kUsedValue, rec.UsedValue);
  ReadReal(line, kPBLPValue, rec.PBLPValue);
  ReadReal(line, kFDCValue, rec.FDCValue);
  rec.MintInv = ReadInteger(line, kMintInv);
  rec.UsedInv = ReadInteger(line, kUsedInv);
  rec.PBLPInv = ReadInteger(line, kPBLPInv);
  rec.FDCInv = ReadInteger(line, kFDCInv);
}

// A line of the import file, read where the reader holds it when it is whole: the reader
// leaves room behind every line.
static_assert(platform::kTextLineSlack >= kPadding);
void ReadImportLine(std::string_view line, catalog::StampRec& rec) {
  if (line.size() >= kSdfLineLength)
    ReadColumns({line.data(), kSdfLineLength}, rec);
  else
    ReadSdfLine(line, rec);
}

// --- the exchange file ----------------------------------------------------------------

// True when the open descriptor is one of the open catalog files: exporting onto them
// would destroy the catalog, and importing from the data file while adding to it would
// never reach the end.
bool IsCatalogFile(int fd) {
  struct stat target;
  if (::fstat(fd, &target) != 0) return false;
  for (int catalogFd : {app::DataFile.Fd, app::PrimaryIndex.File.Fd, app::AlternateIndex.File.Fd}) {
    struct stat st;
    if (catalogFd >= 0 && ::fstat(catalogFd, &st) == 0 && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino)
      return true;
  }
  return false;
}

bool IsDirectory(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Only a plain file can be emptied; a device or a pipe with a reader is simply written to.
bool IsRegularFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens the exchange file by its DOS name, creating or emptying it for an export.
// Returns the descriptor, or -1 when it cannot be opened (or is a catalog file).
int OpenExchangeFile(const std::string& name, bool forExport) {
  std::string host;
  if (platform::ResolvePath(name, host) != 0) return -1;
  // Opened without waiting: a pipe of that name with nobody at its other end would
  // otherwise hold the screen forever (a write end is refused, a read end reads as empty).
  int fd = platform::IoOpen(host, (forExport ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK);
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The file is emptied only once it is known not to be a catalog file.
  if (IsDirectory(fd) || IsCatalogFile(fd) ||
      (forExport && IsRegularFile(fd) && platform::IoFtruncate(fd, 0) != 0)) {
    platform::IoClose(fd);
    return -1;
  }
  return fd;
}

std::string AskFileName(std::string_view label, std::string_view prompt) {
  std::string name = app::ProgramState.Directory.Str();
  if (name.empty() || name.back() != '\\') name.push_back('\\');
  ui::InputString(name, ui::kStyleHighlight, kNameWidth, label, kNameRow, kNameCol, prompt,
                  kPromptRow, kPromptCol);
  return platform::CountedString<kNameCapacity>(name).Str();
}

void ShowUnableToOpen(std::string_view what, const std::string& name) {
  ui::WriteCentered(std::string(what) + name, kNoticeRow, kNoticeStyle);
  ui::WaitAnyKey();
}

// The notice of an exchange that stopped half-way; it replaces whatever the row held.
void ShowStopped(std::string_view what, std::string_view reason) {
  ui::WriteAt(std::string(70, ' '), kNoticeRow, 5, ui::kStyleNormal);
  ui::WriteCentered(std::string(what) + std::string(reason), kNoticeRow, kNoticeStyle);
  ui::WaitAnyKey();
}

std::string ErrorReason(int code) {
  return store::ErrorText(static_cast<std::uint16_t>(code)).Str();
}

// Buffered writer of whole records over the host file calls; keeps the first failure.
struct RecordWriter {
  int fd = -1;
  int error = 0;  // DOS code
  std::vector<std::uint8_t> buffer;
};

void FlushRecords(RecordWriter& w) {
  if (w.error == 0 && !w.buffer.empty()) {
    ssize_t n = platform::IoWrite(w.fd, w.buffer.data(), w.buffer.size());
    if (n < 0)
      w.error = platform::DosErrorFromErrno(errno, true);
    else if (static_cast<std::size_t>(n) != w.buffer.size())
      w.error = platform::kDosWriteError;
  }
  w.buffer.clear();
}

void WriteRecord(RecordWriter& w, const std::uint8_t* record) {
  w.buffer.insert(w.buffer.end(), record, record + catalog::kStampRecSize);
  if (w.buffer.size() >= kChunkBytes) FlushRecords(w);
}

int CloseRecords(RecordWriter& w) {
  FlushRecords(w);
  // On disk before the export reports success.
  if (w.error == 0 && platform::IoCommitIfFile(w.fd) != 0)
    w.error = platform::DosErrorFromErrno(errno, true);
  if (platform::IoClose(w.fd) != 0 && w.error == 0)
    w.error = platform::DosErrorFromErrno(errno, true);
  w.fd = -1;
  return w.error;
}

// Walks the active index, reading each listing into the shared buffer and handing its
// 161-byte image to `write`, which returns false to stop the walk.
template <typename Write>
void WalkActiveIndex(Write write) {
  store::RewindIndex(app::PrimaryIndex);
  store::RewindIndex(app::AlternateIndex);
  store::IndexFile& walk =
      app::ProgramState.AlternateMode ? app::AlternateIndex : app::PrimaryIndex;
  std::uint8_t record[catalog::kStampRecSize];
  std::int32_t ref = 0;
  store::IndexKey key;
  const store::ScatteredReads reads(app::DataFile);
  while (true) {
    store::NextKey(walk, ref, key);
    if (!store::StoreOk) break;
    store::PrefetchAhead(walk, app::DataFile);
    store::GetRec(app::DataFile, ref, record);
    catalog::UnpackStampRec(record, catalog::SharedStampRec);
    if (!write(record)) {
      store::RewindIndex(walk);
      break;
    }
  }
}

// Stores count imported records, their images one after another, and gives them to the
// index rebuild begun with the import. That rebuild is begun only for a data file without
// free records, where they are appended from its end in order.
void StoreImported(const std::uint8_t* images, std::int32_t count) {
  const std::int32_t first = store::TotalRecords(app::DataFile);
  store::AddRecs(app::DataFile, images, count);
  FeedIndexBuild(first, images, count);
}

// Reads whole records until the end; returns 0, a DOS code, or -1 for a partial record.
int ImportRecords(int fd) {
  std::vector<std::uint8_t> chunk(kChunkBytes);
  std::size_t held = 0;  // bytes of an unfinished record carried to the next read
  std::size_t records = 0;
  while (true) {
    ssize_t n = platform::IoRead(fd, chunk.data() + held, chunk.size() - held);
    if (n < 0) return errno == EBADF ? platform::kDosInvalidHandle : platform::kDosReadError;
    if (n == 0) return held == 0 ? 0 : -1;
    std::size_t total = held + static_cast<std::size_t>(n);
    std::size_t at = 0;
    std::size_t kept = 0;  // the records to store, moved together at the chunk's start
    for (; at + catalog::kStampRecSize <= total; at += catalog::kStampRecSize) {
      const std::uint8_t* r = chunk.data() + at;
      // RecStatus is the first four bytes: free records and file headers are not 0 there.
      if ((r[0] | r[1] | r[2] | r[3]) != 0) continue;
      if (kept != at) std::memmove(chunk.data() + kept, r, catalog::kStampRecSize);
      kept += catalog::kStampRecSize;
    }
    if (kept > 0) {
      const std::size_t count = kept / catalog::kStampRecSize;
      StoreImported(chunk.data(), static_cast<std::int32_t>(count));
      // The listing buffer holds the last record stored, as if each had passed through it.
      catalog::UnpackStampRec(chunk.data() + kept - catalog::kStampRecSize,
                              catalog::SharedStampRec);
      // The disk writes the records out while the next ones are read, not all at the end.
      if ((records + count) / kWritebackRecords != records / kWritebackRecords)
        store::StartWriteback(app::DataFile);
      records += count;
    }
    held = total - at;
    std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(at),
              chunk.begin() + static_cast<std::ptrdiff_t>(total), chunk.begin());
  }
}

int ImportLines(int fd) {
  platform::TextReader reader;
  reader.fd = fd;
  std::string_view line;  // read where it lies in the reader's buffer
  std::size_t lines = 0;
  // Each line's record is packed here and stored with the others of the batch in one go.
  std::vector<std::uint8_t> batch(kChunkBytes);
  std::int32_t packed = 0;
  auto storeBatch = [&] {
    if (packed > 0) StoreImported(batch.data(), packed);
    packed = 0;
  };
  while (platform::TextReadLine(reader, line)) {
    ReadImportLine(line, catalog::SharedStampRec);
    catalog::PackStampRec(catalog::SharedStampRec,
                          batch.data() + static_cast<std::size_t>(packed) * catalog::kStampRecSize);
    if (++packed == static_cast<std::int32_t>(kRecordsPerChunk)) storeBatch();
    // The disk writes the records out while the next ones are read, not all at the end.
    if (++lines % kWritebackRecords == 0) {
      storeBatch();
      store::StartWriteback(app::DataFile);
    }
  }
  storeBatch();
  int error = reader.error;
  reader.fd = -1;  // the caller closes the descriptor
  return error;
}

}  // namespace

void AppendSdfReal(std::string& line, platform::Real6 value, int width, int decimals) {
  const std::size_t start = line.size();
  for (int d = decimals; d >= 0; --d) {
    platform::AppendReal(line, value, width, d);
    if (static_cast<int>(line.size() - start) <= width) return;
    line.resize(start);
  }
  // Only magnitudes of 10^(width - 1) and more get here, so the mantissa is at least 1.
  double v = platform::Real6ToDouble(value);
  for (int fraction = width; fraction >= 0; --fraction) {
    std::string text = FormatExponent(v, fraction);
    if (static_cast<int>(text.size()) <= width) {
      line.append(static_cast<std::size_t>(width) - text.size(), ' ');
      line += text;
      return;
    }
  }
  line += FormatExponent(v, 0);  // no column is that narrow; never reached for the layout
}

std::string FormatSdfReal(platform::Real6 value, int width, int decimals) {
  std::string text;
  AppendSdfReal(text, value, width, decimals);
  return text;
}

void AppendSdfLine(std::string& line, const catalog::StampRec& rec) {
  AppendText(line, rec.CatType);
  AppendText(line, rec.CatNumber);
  AppendText(line, rec.CatVariety);
  AppendText(line, rec.AltType);
  AppendText(line, rec.AltNumber);
  AppendText(line, rec.AltVariety);
  AppendText(line, rec.IssueDate);
  AppendText(line, rec.Denomination);
  AppendText(line, rec.Description);
  AppendText(line, rec.Perforation);
  AppendText(line, rec.Series);
  AppendSdfReal(line, rec.QtyIssued, kQtyIssued.width, 0);
  platform::AppendInt(line, rec.NumInPBLP, kNumInPBLP.width);
  AppendSdfReal(line, rec.MintValue, kMintValue.width, kValueDecimals);
  AppendSdfReal(line, rec.UsedValue, kUsedValue.width, kValueDecimals);
  AppendSdfReal(line, rec.PBLPValue, kPBLPValue.width, kValueDecimals);
  AppendSdfReal(line, rec.FDCValue, kFDCValue.width, kValueDecimals);
  platform::AppendInt(line, rec.MintInv, kMintInv.width);
  platform::AppendInt(line, rec.UsedInv, kUsedInv.width);
  platform::AppendInt(line, rec.PBLPInv, kPBLPInv.width);
  platform::AppendInt(line, rec.FDCInv, kFDCInv.width);
}

std::string MakeSdfLine(const catalog::StampRec& rec) {
  std::string line;
  line.reserve(kSdfLineLength);
  AppendSdfLine(line, rec);
  return line;
}

void ReadSdfLine(std::string_view line, catalog::StampRec& rec) {
  PaddedLine padded;
  if (line.size() >= kSdfLineLength + kPadding)
    ReadColumns({line.data(), kSdfLineLength}, rec);
  else
    ReadColumns(PadLine(line, padded), rec);
}

void ExportCatalog(ExchangeFormat format) {
  if (format == kQuitFormat || !app::ProgramState.FilesOpen) return;
  std::string name = AskFileName("Export File Name    : ", "Enter Name of File to export data to");
  int fd = OpenExchangeFile(name, true);
  if (fd < 0) {
    ShowUnableToOpen("Unable to Open Export File: ", name);
    return;
  }
  ui::WriteCentered("Writing Export File: " + name, kNoticeRow, kNoticeStyle);
  int error = 0;
  if (format == kRecordFile) {
    RecordWriter writer;
    writer.fd = fd;
    WalkActiveIndex([&](const std::uint8_t* record) {
      WriteRecord(writer, record);
      return writer.error == 0;
    });
    error = CloseRecords(writer);
  } else {
    platform::TextWriter writer;
    writer.fd = fd;
    std::string line;  // its room kept from one listing to the next
    WalkActiveIndex([&](const std::uint8_t*) {
      line.clear();
      AppendSdfLine(line, catalog::SharedStampRec);
      line += "\r\n";
      platform::TextWrite(writer, line);
      return writer.error == 0;
    });
    error = platform::TextClose(writer);
  }
  if (error != 0) ShowStopped("Export stopped: ", ErrorReason(error));
}

void ImportCatalog(ExchangeFormat format) {
  if (format == kQuitFormat || !app::ProgramState.FilesOpen) return;
  std::string name =
      AskFileName("Import File Name    : ", "Enter Name of File to import data from");
  int fd = OpenExchangeFile(name, false);
  if (fd < 0) {
    ShowUnableToOpen("Unable to Open Import File: ", name);
    return;
  }
  int result = 0;
  // What the import may overwrite goes to the journal first, so that a cut before the
  // index rebuild that follows has finished puts the data file back as it was.
  store::BeginImport();
  // Into a data file without free records every record goes after the others, in record
  // order: the rebuild that follows begins now and takes each one as it is stored.
  BeginIndexBuild();
  // The new records are written in batches; the flush below writes the rest.
  store::HoldWrites(app::DataFile);
  if (format == kRecordFile) {
    ui::WriteCentered("Reading Import File: " + name, kImportProgressRow, kNoticeStyle);
    result = ImportRecords(fd);
  } else {
    result = ImportLines(fd);
  }
  platform::IoClose(fd);
  // The new records' free list and count reach the disk now, whatever happens next.
  store::FlushFile(app::DataFile);
  if (result == -1)
    ShowStopped("Import stopped: ", "incomplete last record");
  else if (result != 0)
    ShowStopped("Import stopped: ", ErrorReason(result));
}

}  // namespace exchange
