// The reliability tests' part of the shared fixtures (built on catalog_fixture.h): listings
// known by their identifications and a changing text, catalogs made through the store in
// a temporary directory that is drive C:, their listings looked up again, the catalog
// check run in-process with its output captured, and raw patches of the files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "app/check_repair.h"
#include "catalog/stamp_rec.h"
#include "platform/byte_order.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/hostio.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace reliability {

// What a test knows of one listing: its identifications and a text that changes with
// every update, so an old and a new version can be told apart.
struct Listing {
  std::string type = "SC", number, variety = "A";
  std::string altType = "MI", altNumber, altVariety = "B";
  std::string description;
};

inline catalog::StampRec ToStampRec(const Listing& l) {
  catalog::StampRec r;
  r.CatType = l.type;
  r.CatNumber = l.number;
  r.CatVariety = l.variety.empty() ? " " : l.variety;
  r.AltType = l.altType;
  r.AltNumber = l.altNumber;
  r.AltVariety = l.altVariety.empty() ? " " : l.altVariety;
  r.Description = l.description;
  return r;
}

inline catalog::CatalogKey PrimaryKeyOf(const Listing& l) {
  return catalog::MakeCatalogKey(l.type, l.number, l.variety.empty() ? " " : l.variety);
}
inline catalog::CatalogKey AlternateKeyOf(const Listing& l) {
  return catalog::MakeCatalogKey(l.altType, l.altNumber, l.altVariety.empty() ? " " : l.altVariety);
}

// Listing number i of a generated catalog: numbers i and 5000 + i, so every key is unique.
inline Listing MakeListing(int i, const std::string& description = "") {
  Listing l;
  l.number = std::to_string(i);
  l.altNumber = std::to_string(5000 + i);
  l.description = description.empty() ? "Listing " + std::to_string(i) : description;
  return l;
}

// Sets drive C: on `dir` and resets the program's state (harness::ResetProgramState).
inline void UseDirectory(const harness::TempDir& dir) {
  std::string error;
  ASSERT_TRUE(platform::InitDrives(dir.path(), nullptr, error)) << error;
  harness::ResetProgramState();
}

// Opens the catalog C:\StampFil into the program's handles (creating it when missing,
// through the creation screen). Needs a scripted keyboard.
inline void OpenCatalog() {
  harness::Keys({"Y", harness::kEnter});
  harness::RunUntilHalt(app::OpenCatalogFiles);
  ASSERT_TRUE(app::ProgramState.FilesOpen);
}

inline void CloseCatalog() { harness::RunUntilHalt(app::CloseCatalogFiles); }

// Stores a listing in the open catalog with both keys (harness::StoreListing) and commits
// it to disk (harness::FlushCatalog), as the add does.
inline std::int32_t StoreCommitted(const Listing& l) {
  const std::int32_t recNo = harness::StoreListing(ToStampRec(l));
  harness::FlushCatalog();
  return recNo;
}

// Makes C:\StampFil with listings 1..count (records 1..count) and closes it.
inline void MakeCatalog(int count) {
  OpenCatalog();
  for (int i = 1; i <= count; ++i) StoreCommitted(MakeListing(i));
  CloseCatalog();
}

// MakeCatalog that also notes every listing stored in model, by its primary number.
inline void MakeCatalog(int count, std::map<std::string, Listing>& model) {
  OpenCatalog();
  for (int i = 1; i <= count; ++i) {
    Listing l = MakeListing(i);
    StoreCommitted(l);
    model[l.number] = l;
  }
  CloseCatalog();
}

// Deletes listing i, stored in record i, from the open catalog as the delete does: its two
// keys, then its record. Nothing is committed here.
inline void DeleteListing(int i) {
  Listing l = MakeListing(i);
  std::int32_t ref = i;
  catalog::CatalogKey k1 = PrimaryKeyOf(l), k2 = AlternateKeyOf(l);
  store::DeleteKey(app::PrimaryIndex, ref, k1);
  store::DeleteKey(app::AlternateIndex, ref, k2);
  store::DeleteRec(app::DataFile, i);
}

// How a listing is found in a closed catalog: through each index, with its description.
struct Found {
  bool primary = false, alternate = false;
  std::int32_t primaryRec = 0, alternateRec = 0;
  std::string primaryDescription, alternateDescription;
};

// Looks every listing up through both indexes of the catalog at C:\StampFil, opened and
// closed here. A fatal stop of the store fails the test.
inline std::vector<Found> LookUp(const std::vector<Listing>& listings) {
  std::vector<Found> found(listings.size());
  int code = harness::RunUntilHalt([&] {
    store::InitStore();
    store::DataFile data;
    store::IndexFile in1, in2;
    store::OpenFile(data, platform::CountedString<66>("C:\\StampFil.DAT"), catalog::kStampRecSize);
    if (!store::StoreOk) return;
    store::OpenIndex(in1, platform::CountedString<66>("C:\\StampFil.IN1"),
                     catalog::kCatalogKeyLength, 0);
    store::OpenIndex(in2, platform::CountedString<66>("C:\\StampFil.IN2"),
                     catalog::kCatalogKeyLength, 0);
    auto read = [&](std::int32_t rec) {
      std::uint8_t image[catalog::kStampRecSize];
      store::GetRec(data, rec, image);
      catalog::StampRec r;
      catalog::UnpackStampRec(image, r);
      return r;
    };
    for (std::size_t i = 0; i < listings.size(); ++i) {
      const Listing& l = listings[i];
      catalog::CatalogKey k1 = PrimaryKeyOf(l), k2 = AlternateKeyOf(l);
      std::int32_t ref = 0;
      store::FindKey(in1, ref, k1);
      if (store::StoreOk) {
        catalog::StampRec r = read(ref);
        found[i].primary = r.RecStatus == 0 && r.CatNumber.View() == l.number;
        found[i].primaryRec = ref;
        found[i].primaryDescription = r.Description.Str();
      }
      store::FindKey(in2, ref, k2);
      if (store::StoreOk) {
        catalog::StampRec r = read(ref);
        found[i].alternate = r.RecStatus == 0 && r.AltNumber.View() == l.altNumber;
        found[i].alternateRec = ref;
        found[i].alternateDescription = r.Description.Str();
      }
    }
    store::CloseIndex(in2);
    store::CloseIndex(in1);
    store::CloseFile(data);
  });
  EXPECT_EQ(-1, code) << "the store stopped while looking listings up";
  return found;
}

// True when the listing is present, whole, and found through both indexes.
inline bool FoundWhole(const Found& f, const Listing& l) {
  return f.primary && f.alternate && f.primaryRec == f.alternateRec &&
         f.primaryDescription == l.description && f.alternateDescription == l.description;
}

// Runs a routine that prints to a FILE and returns its code and text.
struct Printed {
  int code = -1;
  std::string text;
};
template <class Fn>
Printed Capture(Fn fn) {
  Printed p;
  std::FILE* f = std::tmpfile();
  p.code = fn(f);
  std::fflush(f);
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) p.text.append(buf, n);
  std::fclose(f);
  return p;
}

inline Printed Check(const char* path = nullptr) {
  return Capture([&](std::FILE* f) { return app::RunCatalogCheck(path, f); });
}
inline Printed Repair(const char* path = nullptr) {
  return Capture([&](std::FILE* f) { return app::RunCatalogRepair(path, f); });
}

// The whole catalog's bytes, to show that something changed nothing.
inline std::string CatalogBytes(const harness::TempDir& dir) {
  return harness::ReadFileBytes(dir.File("StampFil.DAT")) + "|" +
         harness::ReadFileBytes(dir.File("StampFil.IN1")) + "|" +
         harness::ReadFileBytes(dir.File("StampFil.IN2"));
}

// Overwrites bytes of a host file at an offset.
inline void Patch(const std::string& host, std::size_t offset, const std::string& bytes) {
  std::string content = harness::ReadFileBytes(host);
  if (content.size() < offset + bytes.size()) content.resize(offset + bytes.size(), '\0');
  content.replace(offset, bytes.size(), bytes);
  harness::WriteFileBytes(host, content);
}

inline std::string LE32(std::int32_t v) {
  std::uint8_t b[4];
  platform::PutLE32(b, v);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace reliability
