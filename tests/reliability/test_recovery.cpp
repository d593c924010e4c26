// Recovery at opening: a change cut short after its journal was committed is completed, a
// torn journal or one written for other files is let go, an import cut short before its
// rebuild is undone, and an index whose header cannot be right is made anew. Also the two
// commit rounds of a change and the delete that writes only the link.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
    std::string on;
  };
  const Case cases[] = {
      {"the new primary index cannot be made", platform::IoOp::Open, Host("StampFil.NI1")},
      {"the second rename fails", platform::IoOp::Rename, Host("StampFil.NI2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenCatalog();
    harness::InstallScript();  // the keys OpenCatalog had ready for a creation go
    harness::Text("in.sdf");
    harness::Keys({harness::kEnter, "x"});  // the name, then a key for the error box
    platform::SetFaultInjector(harness::FailOn(c.op, c.on, EIO));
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

// A change costs two rounds of commits: the journal, then its files together; nothing of
// the catalog's files is written before the journal is committed.
TEST_F(Recovery, AnAddCommitsTheJournalThenItsThreeFiles) {
  OpenCatalog();
  std::vector<std::string> events;
  std::map<int, std::string> names;
  platform::SetIoTracer([&](const platform::IoEvent& e) {
    if (e.kind == platform::IoEventKind::Open)
      names[e.fd] = std::filesystem::path(e.path).extension();
    if (e.kind == platform::IoEventKind::Write) events.push_back("write " + names[e.fd]);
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
  store::BeginAction();
  StoreCommitted(MakeListing(11));
  store::CommitAction();
  platform::SetIoTracer(nullptr);
  CloseCatalog();
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ("write .JNL", events[0]);
  EXPECT_EQ("sync .JNL", events[1]);
  const std::vector<std::string> lastRound(events.end() - 3, events.end());
  EXPECT_EQ(std::vector<std::string>({"sync .DAT", "sync .IN1", "sync .IN2"}), lastRound);
  for (std::size_t i = 2; i + 3 < events.size(); ++i) {
    EXPECT_EQ(0u, events[i].rfind("write ", 0)) << events[i];
  }
  EXPECT_TRUE(IsFound(11));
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
