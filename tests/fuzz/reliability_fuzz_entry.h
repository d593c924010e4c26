// Fuzz runs of the program's readers of outside data: the SDF line reader, the number
// conversions, the import of record and SDF files into a catalog, and the catalog check
// and repair over damaged catalog files. Each run returns "" or the broken property, so
// the libFuzzer targets (which abort on it) and the corpus replay test share one entry.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "app/catalog_files.h"
#include "app/check_repair.h"
#include "catalog/stamp_rec.h"
#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/conversions.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/real6.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "tests/fuzz/store_fuzz_entry.h"

namespace reliabilityfuzz {

// --- a work directory and a keyboard of queued keys -------------------------------------

inline const std::string& WorkDir() {
  static const std::string* dir = [] {
    char shm[] = "/dev/shm/corvinal-rfuzz-XXXXXX";
    char tmp[] = "/tmp/corvinal-rfuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    // Every run empties this directory: without one of its own there is nothing to run in.
    if (!made) std::abort();
    auto* d = new std::string(made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkDir(), ec);
    });
    return d;
  }();
  return *dir;
}

inline std::deque<std::string>& QueuedKeys() {
  static std::deque<std::string> keys;
  return keys;
}

inline void Type(const std::string& text) {
  for (char c : text) QueuedKeys().push_back(std::string(1, c));
}

// Drive C: on an emptied work directory, the store started, ProgramState at C:\StampFil,
// and a keyboard that halts when its queue runs out.
inline void StartAfresh() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(WorkDir(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
  std::string error;
  platform::InitDrives(WorkDir(), nullptr, error);
  QueuedKeys().clear();
  platform::Backend b;
  b.nextKey = [](std::string& bytes, bool wait) {
    if (QueuedKeys().empty()) {
      if (wait) platform::Halt(platform::kHaltScriptEnd);
      return false;
    }
    bytes = QueuedKeys().front();
    QueuedKeys().pop_front();
    return true;
  };
  b.now = [] { return std::tm{}; };
  platform::SetBackend(b);
  platform::ConsoleReset();
  store::InitStore();
  store::CloseFilesHook = app::CloseCatalogFiles;
  app::ProgramState = app::ProgramStateRec{};
  app::ProgramState.Drive = "C:";
  app::ProgramState.Directory = "C:\\";
}

// Files of the work directory, read and written with the store fuzzer's raw file calls.
inline void WriteWorkFile(const std::string& name, const std::string& bytes) {
  storefuzz::WriteRaw(WorkDir() + "/" + name, bytes);
}

inline std::string ReadWorkFile(const std::string& name) {
  return storefuzz::ReadRaw(WorkDir() + "/" + name);
}

// Runs fn; the Halt code, or -1 when it returned.
template <class Fn>
int RunHalting(Fn fn) {
  try {
    fn();
  } catch (const platform::HaltException& h) {
    return h.code;
  }
  return -1;
}

inline std::string CheckProblems(const app::CatalogCheck& c) {
  std::string all;
  for (const std::string& p : c.Problems) all += p + "\n";
  return all;
}

// --- the SDF line reader ----------------------------------------------------------------

// Any line reads into a listing in use; the listing's line reads back to the same texts,
// and its line once more to the same line.
inline std::string RunSdf(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 1024));
  catalog::StampRec rec;
  rec.RecStatus = 7;
  exchange::ReadSdfLine(line, rec);
  if (rec.RecStatus != 0) return "ReadSdfLine left RecStatus set";
  const std::string first = exchange::MakeSdfLine(rec);
  catalog::StampRec again;
  exchange::ReadSdfLine(first, again);
  const std::string second = exchange::MakeSdfLine(again);
  if (!(again.CatType == rec.CatType && again.CatNumber == rec.CatNumber &&
        again.CatVariety == rec.CatVariety && again.AltType == rec.AltType &&
        again.AltNumber == rec.AltNumber && again.AltVariety == rec.AltVariety &&
        again.IssueDate == rec.IssueDate && again.Denomination == rec.Denomination &&
        again.Description == rec.Description && again.Perforation == rec.Perforation &&
        again.Series == rec.Series)) {
    return "the texts of a line written by MakeSdfLine read back differently";
  }
  if (second != first) return "a line written from a line read back differs: " + first;
  return "";
}

// --- the number conversions -------------------------------------------------------------

inline std::string RunNumbers(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 256));
  platform::IntConversion i = platform::ConvertInteger(text);
  if (!i.ok && i.value != 0) return "a failed integer conversion left a value";
  if (i.stop < 1 || i.stop > static_cast<int>(text.size()) + 1) return "integer stop out of range";
  platform::RealConversion r = platform::ConvertReal(text);
  if (r.ok) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      for (int width : {0, 3, 8, 10, 12}) {
        std::string fixed = platform::FormatReal(r.value, width, decimals);
        if (static_cast<int>(fixed.size()) < width) return "FormatReal narrower than its width";
        std::size_t lead = fixed.find_first_not_of(' ');
        if (lead == std::string::npos || !platform::ConvertReal(fixed.substr(lead)).ok) {
          return "FormatReal text does not read back: " + fixed;
        }
      }
      for (int width : {8, 10}) {
        std::string sdf = exchange::FormatSdfReal(r.value, width, decimals);
        if (static_cast<int>(sdf.size()) != width) return "FormatSdfReal not its width: " + sdf;
        std::size_t lead = sdf.find_first_not_of(' ');
        if (lead == std::string::npos || !platform::ConvertReal(sdf.substr(lead)).ok) {
          return "FormatSdfReal text does not read back: " + sdf;
        }
      }
    }
  }
  // The bytes themselves as two reals: every pattern is readable and computable.
  if (size >= 12) {
    platform::Real6 x, y;
    std::memcpy(x.b, data, 6);
    std::memcpy(y.b, data + 6, 6);
    platform::Real6 sum = platform::Real6Add(x, y);
    platform::Real6 product = platform::Real6Mul(x, y);
    for (const platform::Real6& v : {x, y, sum, product}) {
      (void)platform::Real6ToDouble(v);
      std::string t = platform::FormatReal(v, 10, 2);
      std::size_t lead = t.find_first_not_of(' ');
      if (lead == std::string::npos || !platform::ConvertReal(t.substr(lead)).ok) {
        return "FormatReal of a stored real does not read back: " + t;
      }
      (void)exchange::FormatSdfReal(v, 8, 2);
    }
  }
  // Any identification makes a 5-byte key.
  const std::size_t a = text.size() / 3, b = 2 * text.size() / 3;
  catalog::CatalogKey k =
      catalog::MakeCatalogKey(text.substr(0, a), text.substr(a, b - a), text.substr(b));
  if (k.Length() != catalog::kCatalogKeyLength) return "a catalog key is not 5 bytes";
  return "";
}

// --- the import -----------------------------------------------------------------------

// Input: byte 0 chooses the format (bit 0: SDF text, else records); the rest is the file.
// Whatever the file holds, the import and the rebuild after it leave a sound catalog.
inline std::string RunImport(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return "";
  StartAfresh();
  const exchange::ExchangeFormat format =
      (data[0] & 1) ? exchange::kSdfFile : exchange::kRecordFile;
  WriteWorkFile("IMPORT.IN", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  Type("Y\r");  // the creation screen: make the catalog
  if (RunHalting(app::OpenCatalogFiles) != -1 || !app::ProgramState.FilesOpen) {
    return "the catalog could not be made";
  }
  Type("C:\\IMPORT.IN\r");
  Type("xx");  // for a notice's pause
  int code = RunHalting([&] {
    exchange::ImportCatalog(format);
    exchange::RebuildIndexes();
    app::CloseCatalogFiles();
  });
  if (code != -1) return "the import ended the program with code " + std::to_string(code);
  app::CatalogPaths paths{"C:\\StampFil.DAT", "C:\\StampFil.IN1", "C:\\StampFil.IN2"};
  app::CatalogCheck c = app::CheckCatalog(paths);
  if (!c.Problems.empty()) return "the catalog after the import:\n" + CheckProblems(c);
  return "";
}

// --- the catalog check and repair ---------------------------------------------------------

// Input: byte 0 mode; mode bit 0 set: a sound catalog of (byte 1) listings is made first
// and then patched by 4-byte patches (u8 file, u16 offset, the byte); clear: the three
// files are raw, each a u16 length and its bytes. Whatever the files hold, the check
// ends, changes nothing, and a repair that takes the catalog leaves it consistent.
inline std::string RunCatalog(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return "";
  StartAfresh();
  std::size_t pos = 1;
  auto byte = [&]() -> std::uint8_t { return pos < size ? data[pos++] : 0; };
  auto u16 = [&]() { return static_cast<std::size_t>(byte() | (byte() << 8)); };
  const char* names[3] = {"StampFil.DAT", "StampFil.IN1", "StampFil.IN2"};
  if (data[0] & 1) {
    const int listings = byte();
    Type("Y\r");
    int code = RunHalting([&] {
      app::OpenCatalogFiles();
      for (int i = 1; i <= listings; ++i) {
        catalog::StampRec r;
        r.CatType = "SC";
        r.CatNumber = std::to_string(i % 97);  // some keys shared
        r.CatVariety = " ";
        r.AltType = "MI";
        r.AltNumber = (i % 5 == 0) ? "" : std::to_string(1000 + i);
        r.AltVariety = " ";
        std::uint8_t image[catalog::kStampRecSize];
        catalog::PackStampRec(r, image);
        std::int32_t n = 0;
        store::AddRec(app::DataFile, n, image);
        if (i % 7 == 0) store::DeleteRec(app::DataFile, n);
      }
      exchange::RebuildIndexes();
      app::CloseCatalogFiles();
    });
    if (code != -1) return "the sound catalog could not be made";
    std::string files[3];
    for (int f = 0; f < 3; ++f) files[f] = ReadWorkFile(names[f]);
    while (pos + 4 <= size) {
      const int f = byte() % 3;
      const std::size_t offset = u16();
      const std::uint8_t value = byte();
      if (!files[f].empty()) files[f][offset % files[f].size()] = static_cast<char>(value);
    }
    for (int f = 0; f < 3; ++f) WriteWorkFile(names[f], files[f]);
  } else {
    for (int f = 0; f < 3; ++f) {
      const std::size_t n = std::min(u16(), size - std::min(pos, size));
      WriteWorkFile(names[f], std::string(reinterpret_cast<const char*>(data + pos), n));
      pos += n;
    }
  }

  std::string before;
  for (const char* name : names) before += ReadWorkFile(name) + "|";
  std::FILE* sink = std::fopen("/dev/null", "w");
  const int checked = app::RunCatalogCheck(nullptr, sink);
  std::string after;
  for (const char* name : names) after += ReadWorkFile(name) + "|";
  if (after != before) {
    std::fclose(sink);
    return "the check changed the files";
  }
  const int repaired = app::RunCatalogRepair(nullptr, sink);
  std::fclose(sink);
  if (checked < 0 || checked > 2) return "the check gave exit code " + std::to_string(checked);
  if (repaired == app::kCatalogUnusable) return "";
  if (checked == app::kCatalogConsistent && repaired != app::kCatalogConsistent) {
    return "the repair found problems that the check did not";
  }
  app::CatalogPaths paths{"C:\\StampFil.DAT", "C:\\StampFil.IN1", "C:\\StampFil.IN2"};
  app::CatalogCheck c = app::CheckCatalog(paths);
  if (!c.Problems.empty()) return "the catalog after the repair:\n" + CheckProblems(c);
  return "";
}

}  // namespace reliabilityfuzz
