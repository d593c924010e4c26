// Recovery at opening: a change cut short after its journal was committed is completed, a
// torn journal or one written for other files is let go, an import cut short before its
// rebuild is undone, and an index whose header cannot be right is made anew. Also the two
// commit rounds of a change and the delete that writes only the link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "platform/console.h"
#include "store/journal.h"
#include "tests/support/reliability_fixture.h"

namespace reliability {
namespace {

constexpr std::size_t kRec = 161;

class Recovery : public ::testing::Test {
 protected:
  harness::TempDir dir;

  void SetUp() override {
    platform::SetFaultInjector(nullptr);
    harness::InstallScript();
    UseDirectory(dir);
    MakeCatalog(10);
  }
  void TearDown() override {
    platform::SetFaultInjector(nullptr);
    platform::SetIoTracer(nullptr);
  }

  std::string Host(const std::string& name) const { return dir.File(name); }

  // After a fatal stop the files are let go as the end of the process would.
  static void LetGo() {
    for (int* fd : {&app::DataFile.Fd, &app::PrimaryIndex.File.Fd, &app::AlternateIndex.File.Fd}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    app::ProgramState.FilesOpen = false;
    store::DetachJournal();
  }

  // Adds listing 11 as the add does, with the nth write of its commit failing.
  void AddCutAtWrite(long nth) {
    OpenCatalog();
    store::BeginAction();
    platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, nth, EIO));
    const int halt = harness::RunUntilHalt([] {
      catalog::StampRec r = ToStampRec(MakeListing(11));
      std::uint8_t image[catalog::kStampRecSize];
      catalog::PackStampRec(r, image);
      std::int32_t recNo = 0;
      store::AddRec(app::DataFile, recNo, image);
      catalog::CatalogKey k1 = PrimaryKeyOf(MakeListing(11)), k2 = AlternateKeyOf(MakeListing(11));
      store::AddKey(app::PrimaryIndex, recNo, k1);
      store::AddKey(app::AlternateIndex, recNo, k2);
      store::FlushFile(app::DataFile);
      store::FlushIndex(app::PrimaryIndex);
      store::FlushIndex(app::AlternateIndex);
      store::CommitAction();
    });
    platform::SetFaultInjector(nullptr);
    ASSERT_EQ(platform::kHaltFatal, halt);
    LetGo();
  }

  bool IsFound(int i) {
    std::vector<reliability::Found> f = LookUp({MakeListing(i)});
    return FoundWhole(f[0], MakeListing(i));
  }

  off_t JournalSize() const {
    struct stat st;
    return ::stat(Host("StampFil.JNL").c_str(), &st) == 0 ? st.st_size : -1;
  }
};

TEST_F(Recovery, AChangeCutAfterItsJournalIsCompletedByTheCheck) {
  const std::string before = CatalogBytes(dir);
  AddCutAtWrite(2);  // the journal is written and committed, the first file write fails
  EXPECT_TRUE(before == CatalogBytes(dir)) << "a file changed before its journal was used";
  Printed check = Check();
  EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;
  EXPECT_NE(std::string::npos,
            check.text.find("recovered: An interrupted change was completed from the journal"))
      << check.text;
  EXPECT_TRUE(IsFound(11));
  EXPECT_EQ(0, JournalSize());
  const std::string log = harness::ReadFileBytes(Host(app::kRecoveryLogName));
  EXPECT_NE(std::string::npos, log.find("an interrupted change was completed from the journal"))
      << log;
  // Nothing more to recover: a second check says nothing of it.
  EXPECT_EQ(std::string::npos, Check().text.find("recovered"));
}

TEST_F(Recovery, TheProgramShowsOneNoticeForARecovery) {
  AddCutAtWrite(3);  // the journal and the data file's first record written, then a stop
  harness::InstallScript();
  harness::Keys({"x"});
  EXPECT_EQ(-1, harness::RunUntilHalt(app::OpenCatalogFiles));
  const std::string notice = "An interrupted change was completed from the journal";
  EXPECT_EQ(notice, harness::Row(14, 40 - static_cast<int>(notice.size()) / 2, notice.size()));
  EXPECT_TRUE(app::ProgramState.FilesOpen);
  EXPECT_EQ(0u, harness::KeysLeft());
  CloseCatalog();
  EXPECT_TRUE(IsFound(11));
  EXPECT_EQ(app::kCatalogConsistent, Check().code);
}

TEST_F(Recovery, ATornOrForeignJournalIsLetGoAndTheCatalogStaysAsItWas) {
  struct Case {
    const char* what;
    bool foreign;
  };
  for (const Case c : {Case{"torn", false}, Case{"written for other files", true}}) {
    SCOPED_TRACE(c.what);
    const std::string before = CatalogBytes(dir);
    AddCutAtWrite(2);
    if (c.foreign) {
      // The same bytes in a file of its own: not the data file the journal was made for.
      harness::WriteFileBytes(Host("StampFil.NEW"), harness::ReadFileBytes(Host("StampFil.DAT")));
      std::filesystem::rename(Host("StampFil.NEW"), Host("StampFil.DAT"));
    } else {
      std::filesystem::resize_file(Host("StampFil.JNL"),
                                   static_cast<std::uintmax_t>(JournalSize() - 10));
    }
    Printed check = Check();
    EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;
    EXPECT_EQ(std::string::npos, check.text.find("recovered")) << check.text;
    EXPECT_TRUE(before == CatalogBytes(dir)) << "the files changed";
    EXPECT_FALSE(IsFound(11));
    EXPECT_EQ(0, JournalSize());
  }
  EXPECT_NE(std::string::npos, harness::ReadFileBytes(Host(app::kRecoveryLogName))
                                   .find("a journal written for other files was set aside"));
}

// An import stopped before its rebuild put the new index files in place: the data file
// goes back to the bytes it had, and indexes already replaced are made anew.
TEST_F(Recovery, AnImportCutBeforeItsRebuildEndsIsUndone) {
  OpenCatalog();
  for (int i : {3, 7}) DeleteListing(i);
  CloseCatalog();
  harness::WriteFileBytes(Host("in.sdf"),
                          "SC30001     AMI30001     B\r\nSC30002     AMI30002     B\r\n"
                          "SC30003     AMI30003     B\r\n");
  const std::string before = CatalogBytes(dir);
  struct Case {
    const char* what;
    platform::IoOp op;
    std::function<std::string()> on;  // asked once the catalog is open
    bool once = false;                // only the first such call fails
  };
  const Case cases[] = {
      {"the new primary index cannot be made", platform::IoOp::Open,
       [&] { return Host("StampFil.NI1"); }},
      {"the second rename fails", platform::IoOp::Rename, [&] { return Host("StampFil.NI2"); }},
      // Begun beside the rebuild, its failure is met before the renames, even though a
      // later commit of the file would succeed.
      {"the data file's commit fails", platform::IoOp::Commit,
       [] { return "fd:" + std::to_string(app::DataFile.Fd); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenCatalog();
    harness::InstallScript();  // the keys OpenCatalog had ready for a creation go
    harness::Text("in.sdf");
    harness::Keys({harness::kEnter, "x"});  // the name, then a key for the error box
    platform::FaultInjector fail = harness::FailOn(c.op, c.on(), EIO);
    if (c.once) {
      fail = [fail, fired = false](platform::IoOp op, const std::string& what) mutable {
        const int err = fired ? 0 : fail(op, what);
        fired = fired || err != 0;
        return err;
      };
    }
    platform::SetFaultInjector(fail);
    const int halt = harness::RunUntilHalt([] {
      exchange::ImportCatalog(exchange::kSdfFile);
      exchange::RebuildIndexes();
    });
    platform::SetFaultInjector(nullptr);
    ASSERT_EQ(platform::kHaltFatal, halt);
    LetGo();
    EXPECT_FALSE(before == CatalogBytes(dir));
    Printed check = Check();
    EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;
    EXPECT_NE(std::string::npos, check.text.find("recovered: An interrupted import was undone"))
        << check.text;
    EXPECT_TRUE(harness::ReadFileBytes(Host("StampFil.DAT")) == before.substr(0, before.find('|')))
        << "the data file is not back as it was";
    EXPECT_FALSE(std::filesystem::exists(Host("StampFil.NI1")));
    EXPECT_FALSE(std::filesystem::exists(Host("StampFil.NI2")));
    EXPECT_TRUE(IsFound(1));
    EXPECT_FALSE(IsFound(3));
  }
}

// The imported records are committed while the indexes are rebuilt, not before: the data
// file's one commit after its last write comes before the new index files take the old
// names, and the import's journal is emptied only after them.
TEST_F(Recovery, AnImportsRecordsAreCommittedBeforeTheNewIndexesTakeTheirNames) {
  std::string sdf;
  for (int i = 0; i < 300; ++i)
    sdf += "SC" + std::to_string(40000 + i) + "     AMI" + std::to_string(40000 + i) + "     B\r\n";
  harness::WriteFileBytes(Host("in.sdf"), sdf);
  OpenCatalog();
  const int data = app::DataFile.Fd;
  std::vector<std::string> events;
  platform::SetIoTracer([&](const platform::IoEvent& e) {
    if (e.kind == platform::IoEventKind::Write && e.fd == data) events.push_back("write .DAT");
    if (e.kind == platform::IoEventKind::Sync && e.fd == data) events.push_back("sync .DAT");
    if (e.kind == platform::IoEventKind::Rename) events.push_back("rename");
    if (e.kind == platform::IoEventKind::Truncate) events.push_back("truncate");
  });
  harness::InstallScript();
  harness::Text("in.sdf");
  harness::Keys({harness::kEnter});
  ASSERT_EQ(-1, harness::RunUntilHalt([] {
    exchange::ImportCatalog(exchange::kSdfFile);
    exchange::RebuildIndexes();
  }));
  platform::SetIoTracer(nullptr);
  const auto at = [&](const std::string& what, bool last) {
    auto it = last ? std::find(events.rbegin(), events.rend(), what).base() - 1
                   : std::find(events.begin(), events.end(), what);
    return it - events.begin();
  };
  ASSERT_NE(events.end(), std::find(events.begin(), events.end(), "rename"));
  const auto lastWrite = at("write .DAT", true), firstRename = at("rename", false);
  const auto syncAfterWrite =
      std::find(events.begin() + lastWrite, events.end(), "sync .DAT") - events.begin();
  EXPECT_LT(lastWrite, firstRename);
  EXPECT_LT(syncAfterWrite, firstRename) << "the records are not on disk before the renames";
  EXPECT_LT(firstRename, at("truncate", true)) << "the import's undo went before the renames";
  CloseCatalog();
  for (int i : {0, 299}) {
    Listing l;
    l.number = l.altNumber = std::to_string(40000 + i);
    const Found f = LookUp({l})[0];
    EXPECT_TRUE(f.primary && f.alternate) << l.number;
  }
}

// An index header that cannot be true of its file or of the listings: the opening makes
// the index anew, as it makes a missing one, and every listing is found.
TEST_F(Recovery, AnIndexWhoseHeaderDisagreesIsMadeAnewAtOpening) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t offset;
    std::int32_t value;
  };
  const Case cases[] = {
      {"an empty primary tree beside numbered listings", "StampFil.IN1", 8, 0},
      {"an alternate root past the end", "StampFil.IN2", 8, 40},
      {"a free page past the end", "StampFil.IN1", 0, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Patch(Host(c.file), c.offset, LE32(c.value));
    harness::InstallScript();
    EXPECT_EQ(-1, harness::RunUntilHalt(app::OpenCatalogFiles));
    EXPECT_TRUE(app::ProgramState.FilesOpen);
    CloseCatalog();
    EXPECT_EQ(app::kCatalogConsistent, Check().code);
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(IsFound(i)) << i;
  }
}

// A change costs one round of commits: its journal alone, written after the one before;
// its files commit its images when the journals start over, or at the close. Nothing of
// the catalog's files is written before the journal is committed.
TEST_F(Recovery, AnAddCommitsItsJournalAloneAndTheCloseItsFiles) {
  OpenCatalog();
  std::vector<std::string> events;
  std::map<int, std::string> names;
  platform::SetIoTracer([&](const platform::IoEvent& e) {
    if (e.kind == platform::IoEventKind::Open)
      names[e.fd] = std::filesystem::path(e.path).extension();
    if (e.kind == platform::IoEventKind::Write)
      events.push_back("write " + names[e.fd] +
                       (names[e.fd] == ".JNL" ? " at " + std::to_string(e.offset) : ""));
    if (e.kind == platform::IoEventKind::Sync) events.push_back("sync " + names[e.fd]);
  });
  // The descriptors were opened before the tracer: named from the handles.
  names[app::DataFile.Fd] = ".DAT";
  names[app::PrimaryIndex.File.Fd] = ".IN1";
  names[app::AlternateIndex.File.Fd] = ".IN2";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.extension() == ".JNL")
      names[std::stoi(entry.path().filename().string())] = ".JNL";
  }
  std::vector<std::vector<std::string>> commits;
  for (int n : {11, 12}) {
    events.clear();
    store::BeginAction();
    StoreCommitted(MakeListing(n));
    store::CommitAction();
    commits.push_back(events);
  }
  events.clear();
  CloseCatalog();
  platform::SetIoTracer(nullptr);
  const std::vector<std::string> atClose = events;
  for (std::size_t c = 0; c < commits.size(); ++c) {
    SCOPED_TRACE("add " + std::to_string(c + 1));
    const std::vector<std::string>& v = commits[c];
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(c == 0 ? "write .JNL at 0" : "write .JNL at 4096", v[0]);
    EXPECT_EQ("sync .JNL", v[1]);
    for (std::size_t i = 2; i < v.size(); ++i) {
      EXPECT_EQ(0u, v[i].rfind("write .", 0)) << v[i];
      EXPECT_EQ(std::string::npos, v[i].find(".JNL")) << v[i];
    }
  }
  // The close commits the files, together, then empties the journal.
  std::vector<std::string> syncs;
  for (const std::string& e : atClose) {
    if (e.rfind("sync ", 0) == 0) syncs.push_back(e.substr(5));
  }
  ASSERT_GE(syncs.size(), 3u);
  EXPECT_EQ(std::vector<std::string>({".DAT", ".IN1", ".IN2"}),
            std::vector<std::string>(syncs.begin(), syncs.begin() + 3));
  EXPECT_EQ(".JNL", syncs.back());
  EXPECT_EQ(0u, std::filesystem::file_size(Host("StampFil.JNL")));
  EXPECT_TRUE(IsFound(11));
  EXPECT_TRUE(IsFound(12));
}

// The files of a catalog as they are now, and put back in place (the data file keeps its
// inode, which the journal is bound to).
using FileBytes = std::map<std::string, std::string>;
FileBytes ReadFiles(const harness::TempDir& dir) {
  FileBytes f;
  for (const char* name : {"StampFil.DAT", "StampFil.IN1", "StampFil.IN2"})
    f[name] = harness::ReadFileBytes(dir.File(name));
  return f;
}
void PutBack(const harness::TempDir& dir, const FileBytes& f) {
  for (const auto& [name, bytes] : f) {
    const int fd = ::open(dir.File(name).c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));
    ::close(fd);
  }
}

// A change is durable once its journal is: its files commit its images only when the
// journals start over. Whatever they lost of the writes not yet committed (none, as after
// a kill; the last change's; or all back to the state they last committed), the journals
// bring back every change, the later one's images over the earlier one's. Among the
// changes some too large to fit after the others: the files commit first and the journals
// start over at byte 0.
TEST_F(Recovery, TheFilesWritesNotYetCommittedAreBroughtBackFromTheJournal) {
  auto many = [](int from) {
    std::vector<int> v;
    for (int n = from; n < from + 400; ++n) v.push_back(n);
    return v;
  };
  const std::vector<std::vector<int>> steps = {{11},       {12}, many(1000), {13}, many(2000), {14},
                                               many(3000), {15}, many(4000), {16}, {17}};
  // The step after which the journals last started over, by the number of steps run.
  for (std::size_t run : {1u, 2u, 3u, 4u, 6u, 8u, 10u, 11u}) {
    for (std::size_t back : {0u, 1u, 99u}) {
      SCOPED_TRACE("steps " + std::to_string(run) + ", files back " + std::to_string(back));
      harness::TempDir fresh;
      UseDirectory(fresh);
      MakeCatalog(10);
      std::vector<FileBytes> after = {ReadFiles(fresh)};  // after k steps
      std::size_t committed = 0;  // the files committed every image up to this step
      OpenCatalog();
      for (std::size_t k = 0; k < run; ++k) {
        const auto before = std::filesystem::file_size(fresh.File("StampFil.JNL"));
        bool startedOver = false;
        platform::SetIoTracer([&](const platform::IoEvent& e) {
          if (e.kind == platform::IoEventKind::Write && e.offset == 0 && before > 0 && e.size > 8 &&
              std::memcmp(e.data, "CRVJRNL1", 8) == 0)
            startedOver = true;
        });
        store::BeginAction();
        for (int n : steps[k]) harness::StoreListing(ToStampRec(MakeListing(n)));
        harness::FlushCatalog();
        store::CommitAction();
        platform::SetIoTracer(nullptr);
        if (startedOver) committed = k;
        after.push_back(ReadFiles(fresh));
      }
      LetGo();  // the program ends before its files commit
      const std::size_t at = back == 99 ? committed : run - std::min(back, run);
      PutBack(fresh, after[at]);
      Printed check = Check();
      EXPECT_EQ(app::kCatalogConsistent, check.code) << check.text;
      EXPECT_EQ(at == run, check.text.find("recovered") == std::string::npos) << check.text;
      EXPECT_TRUE(after.back() == ReadFiles(fresh)) << "not as the last change left them";
      EXPECT_EQ(0u, std::filesystem::file_size(fresh.File("StampFil.JNL")));
      for (std::size_t k = 0; k < run; ++k) {
        for (int n : steps[k]) EXPECT_TRUE(IsFound(n)) << n;
      }
      if (run == steps.size() && back == 99) {
        EXPECT_GE(committed, 4u) << "the journals never started over";
      }
    }
  }
  UseDirectory(dir);
}

TEST_F(Recovery, ADeleteWritesOnlyTheFreedRecordsLink) {
  const std::string before = harness::ReadFileBytes(Host("StampFil.DAT"));
  OpenCatalog();
  Listing four = MakeListing(4);
  std::int32_t ref = 4;
  catalog::CatalogKey k1 = PrimaryKeyOf(four), k2 = AlternateKeyOf(four);
  store::BeginAction();
  store::DeleteKey(app::PrimaryIndex, ref, k1);
  store::DeleteKey(app::AlternateIndex, ref, k2);
  store::DeleteRec(app::DataFile, 4);
  store::FlushFile(app::DataFile);
  store::FlushIndex(app::PrimaryIndex);
  store::FlushIndex(app::AlternateIndex);
  store::CommitAction();
  CloseCatalog();
  const std::string after = harness::ReadFileBytes(Host("StampFil.DAT"));
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(LE32(-1), after.substr(4 * kRec, 4));
  EXPECT_TRUE(before.substr(4 * kRec + 4, kRec - 4) == after.substr(4 * kRec + 4, kRec - 4))
      << "the freed record lost its other bytes";
  EXPECT_EQ(app::kCatalogConsistent, Check().code);
}

}  // namespace
}  // namespace reliability
