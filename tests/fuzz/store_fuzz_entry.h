// One fuzz run of the keyed file storage: arbitrary bytes become an index file and a
// data file (written raw, or built soundly and then patched), which are opened, walked,
// searched and changed under an operation script, optionally with an injected I/O fault.
// Shared by the libFuzzer target and the corpus replay test, so it is header-only.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/store_error.h"
#include "store/tree_check.h"

namespace storefuzz {

// Input layout:
//   byte 0   mode: bit 0 built (1) or raw (0) files; bit 2 key length 4 instead of 5;
//            bit 3 duplicates allowed; bits 4-7 an injected fault (0 none, else kind =
//            low two bits: read, write, close, commit; the (high two bits + 1)-th call).
//   raw:     u16 index length, u16 data length, the index bytes, the data bytes.
//   built:   u16 key count (mod 1500), u8 patch count (mod 33), patches of 4 bytes:
//            u24 offset (top bit: the data file), the byte to store there.
//   then     the operation script, one byte per operation plus argument bytes.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::string Take(std::size_t n) {
    n = std::min(n, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  bool Done() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline std::string MakeWorkDir() {
  // Memory-backed when the host has it: commits (fsync) are then cheap.
  char shm[] = "/dev/shm/corvinal-fuzz-XXXXXX";
  if (const char* made = mkdtemp(shm)) return std::string(made);
  char tmp[] = "/tmp/corvinal-fuzz-XXXXXX";
  const char* made = mkdtemp(tmp);
  return std::string(made ? made : "/tmp");
}

inline const std::string& WorkDir();

inline void RemoveWorkFiles() {
  for (const char* name : {"/FZ.IN1", "/FZ.DAT", "/CORVINAL.ERR"}) {
    ::unlink((WorkDir() + name).c_str());
  }
}

inline void RemoveWorkDir() {
  RemoveWorkFiles();
  ::rmdir(WorkDir().c_str());
}

// One directory for the whole process, removed at exit (kept alive until then).
inline const std::string& WorkDir() {
  static const std::string* dir = [] {
    auto* made = new std::string(MakeWorkDir());
    std::atexit(RemoveWorkDir);
    return made;
  }();
  return *dir;
}

inline void WriteRaw(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  ::close(fd);
}

inline std::string ReadRaw(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[8192];
  ssize_t r;
  while ((r = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(r));
  ::close(fd);
  return out;
}

inline store::IndexKey FuzzKey(std::uint32_t v) {
  std::string s(5, '\0');
  for (int i = 4; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
  return store::IndexKey(s);
}

constexpr const char* kIndexPath = "C:\\FZ.IN1";
constexpr const char* kDataPath = "C:\\FZ.DAT";
constexpr std::uint16_t kRecSize = 20;

// Builds a sound index of `keys` keys and a data file with a free list.
inline void BuildFiles(std::uint16_t keys, std::uint8_t keyLen, bool duplicates) {
  store::IndexFile x;
  store::MakeIndex(x, kIndexPath, keyLen, duplicates ? 1 : 0);
  for (std::uint32_t i = 0; i < keys; ++i) {
    store::IndexKey k = FuzzKey(i * 3);
    store::AddKey(x, static_cast<std::int32_t>(i + 1), k);
  }
  for (std::uint32_t i = 0; i < keys; i += 5) {
    store::IndexKey k = FuzzKey(i * 3);
    std::int32_t ref = static_cast<std::int32_t>(i + 1);
    store::DeleteKey(x, ref, k);
  }
  store::CloseIndex(x);
  store::DataFile f;
  store::MakeFile(f, kDataPath, kRecSize);
  std::uint8_t rec[kRecSize] = {};
  std::int32_t n = 0;
  for (int i = 0; i < 12; ++i) store::AddRec(f, n, rec);
  for (std::int32_t r : {3, 7, 4, 11}) store::DeleteRec(f, r);
  store::CloseFile(f);
}

inline void RunScript(Reader& in, store::IndexFile& x, store::DataFile& f) {
  std::uint8_t rec[kRecSize] = {};
  for (int steps = 0; steps < 4096 && !in.Done(); ++steps) {
    const std::uint8_t op = in.Byte() % 12;
    std::int32_t ref = 0;
    store::IndexKey k;
    switch (op) {
      case 0:
        store::NextKey(x, ref, k);
        break;
      case 1:
        store::PrevKey(x, ref, k);
        break;
      case 2:
        k = FuzzKey(in.Byte() * 24u);
        store::FindKey(x, ref, k);
        break;
      case 3:
        k = FuzzKey(in.Byte() * 24u);
        store::SearchKey(x, ref, k);
        break;
      case 4: {
        const std::uint8_t b = in.Byte();
        k = FuzzKey(b * 24u + (in.Byte() & 3));
        store::AddKey(x, b + 1, k);
        break;
      }
      case 5: {
        const std::uint8_t b = in.Byte();
        k = FuzzKey(b * 24u);
        ref = b + 1;
        store::DeleteKey(x, ref, k);
        break;
      }
      case 6:
        store::RewindIndex(x);
        break;
      case 7:
        store::AddRec(f, ref, rec);
        break;
      case 8: {
        // Only records in use, as the application frees nothing else.
        const std::int32_t total = store::TotalRecords(f);
        const std::uint8_t b = in.Byte();
        if (total <= 1) break;
        const std::int32_t r = 1 + b % (total - 1);
        store::GetRec(f, r, rec);
        if (rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0) store::DeleteRec(f, r);
        std::memset(rec, 0, sizeof rec);
        break;
      }
      case 9: {
        const std::int32_t total = store::TotalRecords(f);
        store::GetRec(f, total > 1 ? 1 + in.Byte() % (total - 1) : 0, rec);
        std::memset(rec, 0, sizeof rec);
        break;
      }
      case 10:
        store::FlushIndex(x);
        break;
      default:
        (void)store::CheckIndexTree(x);
        (void)store::CheckDataFile(f);
        break;
    }
  }
}

// Runs one input. Returns 0 when the script completed, 1 when the store stopped the
// program through its fatal report (which the real program would end with).
inline int RunOne(const std::uint8_t* data, std::size_t size) {
  static bool drivesReady = false;
  if (!drivesReady) {
    std::string error;
    platform::InitDrives(WorkDir(), nullptr, error);
    drivesReady = true;
  }
  platform::Backend backend;
  backend.nextKey = [](std::string& bytes, bool) {
    bytes = "x";
    return true;
  };
  platform::SetBackend(backend);
  platform::SetFaultInjector(nullptr);
  platform::ConsoleReset();

  Reader in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::uint8_t keyLen = (mode & 4) ? 4 : 5;
  const bool duplicates = (mode & 8) != 0;
  const std::string indexHost = WorkDir() + "/FZ.IN1";
  const std::string dataHost = WorkDir() + "/FZ.DAT";

  store::IndexFile x;
  store::DataFile f;
  int outcome = 0;
  try {
    store::InitStore();
    if (mode & 1) {
      const std::uint16_t keys = in.U16() % 1500;
      BuildFiles(keys, keyLen, duplicates);
      std::string files[2] = {ReadRaw(indexHost), ReadRaw(dataHost)};
      const int patches = in.Byte() % 33;
      for (int i = 0; i < patches; ++i) {
        std::uint32_t offset = in.Byte() | (in.Byte() << 8) | (in.Byte() << 16);
        const std::uint8_t value = in.Byte();
        std::string& target = files[(offset >> 23) & 1];
        offset &= 0x7FFFFF;
        if (!target.empty()) target[offset % target.size()] = static_cast<char>(value);
      }
      WriteRaw(indexHost, files[0]);
      WriteRaw(dataHost, files[1]);
    } else {
      const std::uint16_t indexLen = in.U16();
      const std::uint16_t dataLen = in.U16();
      WriteRaw(indexHost, in.Take(indexLen));
      WriteRaw(dataHost, in.Take(dataLen));
    }
    if (const int fault = mode >> 4) {
      static const platform::IoOp kinds[] = {platform::IoOp::Read, platform::IoOp::Write,
                                             platform::IoOp::Close, platform::IoOp::Commit};
      platform::SetFaultInjector(platform::FailNth(kinds[fault & 3], (fault >> 2) + 1, EIO));
    }
    store::OpenFile(f, kDataPath, kRecSize);
    store::OpenIndex(x, kIndexPath, keyLen, duplicates ? 1 : 0);
    RunScript(in, x, f);
    platform::SetFaultInjector(nullptr);
    if (store::IndexIsOpen(x)) store::CloseIndex(x);
    if (store::FileIsOpen(f)) store::CloseFile(f);
  } catch (const platform::HaltException&) {
    outcome = 1;
  }
  // The fatal path leaves files open, as the real program's exit would close them.
  platform::SetFaultInjector(nullptr);
  if (x.File.Fd >= 0) ::close(x.File.Fd);
  if (f.Fd >= 0) ::close(f.Fd);
  // libFuzzer may end the process without running exit handlers: leave no files behind.
  RemoveWorkFiles();
  return outcome;
}

}  // namespace storefuzz
