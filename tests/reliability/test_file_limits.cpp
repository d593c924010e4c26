// A file size limit (RLIMIT_FSIZE, SIGXFSZ ignored, so writes past it fail with EFBIG
// as on a full disk) in a forked child running an add, a report to a file and an export:
// the add ends in the fatal report, the report and the export in their own notices, none
// in a crash, and the catalog keeps every listing stored before.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "catalog/listing_actions.h"
#include "exchange/exchange.h"
#include "reports/report_select.h"
#include "tests/support/reliability_fixture.h"

namespace reliability {
namespace {

using harness::kEnter;

constexpr int kListings = 120;

// What the child saw: how its action ended and the notice and error rows of the screen.
struct ChildResult {
  int exitStatus = -1;  // the child's own exit status; 0 when it reported back
  int haltCode = -99;
  std::string row14, row18, row20;
};

class FileLimits : public ::testing::Test {
 protected:
  harness::TempDir dir;

  void SetUp() override {
    harness::InstallScript();
    UseDirectory(dir);
    MakeCatalog(kListings);
  }

  // Runs the action in a child under a file size limit of `limit` bytes.
  ChildResult RunLimited(rlim_t limit, const std::function<void()>& keys,
                         const std::function<void()>& action) {
    int pipeFds[2];
    EXPECT_EQ(0, ::pipe(pipeFds));
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      harness::InstallScript();
      UseDirectory(dir);
      store::CloseFilesHook = app::CloseCatalogFiles;
      OpenCatalog();
      keys();
      harness::Keys({"x", "x", "x"});  // for notices and the fatal report's key wait
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl = {limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &rl);
      int code = harness::RunUntilHalt(action);
      if (code == -1) harness::RunUntilHalt(app::CloseCatalogFiles);
      std::string report = std::to_string(code) + "\n" + harness::Row(14) + "\n" +
                           harness::Row(18) + "\n" + harness::Row(20) + "\n";
      ssize_t w = ::write(pipeFds[1], report.data(), report.size());
      ::_exit(w == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) text.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildResult r;
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::size_t a = text.find('\n'), b = text.find('\n', a + 1), c = text.find('\n', b + 1);
    if (a != std::string::npos && b != std::string::npos && c != std::string::npos) {
      r.haltCode = std::atoi(text.substr(0, a).c_str());
      r.row14 = text.substr(a + 1, b - a - 1);
      r.row18 = text.substr(b + 1, c - b - 1);
      r.row20 = text.substr(c + 1, text.find('\n', c + 1) - c - 1);
    }
    return r;
  }

  void ExpectListingsKept(int count) {
    std::vector<Listing> all;
    for (int i = 1; i <= count; ++i) all.push_back(MakeListing(i));
    std::vector<Found> found = LookUp(all);
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(FoundWhole(found[static_cast<std::size_t>(i)], all[static_cast<std::size_t>(i)]))
          << "listing " << i + 1;
    }
  }
};

TEST_F(FileLimits, AnAddThatCannotGrowTheDataFileEndsInTheFatalReport) {
  const rlim_t size = harness::ReadFileBytes(dir.File("StampFil.DAT")).size();
  ChildResult r = RunLimited(
      size,
      [] {
        Listing l = MakeListing(500, "Past the limit");
        for (const std::string& f :
             {l.type, l.number, l.variety, l.altType, l.altNumber, l.altVariety, std::string("5c"),
              std::string("1990"), l.description}) {
          harness::Text(f);
          harness::Keys({kEnter});
        }
        for (int i = 10; i <= 21; ++i) harness::Keys({kEnter});
        harness::Keys({kEnter, kEnter});
      },
      catalog::AddListing);
  ASSERT_EQ(0, r.exitStatus) << "the child crashed";
  EXPECT_EQ(platform::kHaltFatal, r.haltCode);  // the fatal report ends the program with code 1
  EXPECT_NE(std::string::npos, r.row18.find(" Corvinal Error ")) << r.row18;
  EXPECT_NE(std::string::npos, r.row20.find("101: Disk write error")) << r.row20;
  EXPECT_TRUE(std::filesystem::exists(dir.File(store::kErrorLogName)));
  EXPECT_EQ(app::kCatalogConsistent, Check().code);
  ExpectListingsKept(kListings);
  EXPECT_FALSE(LookUp({MakeListing(500, "Past the limit")})[0].primary);
}

TEST_F(FileLimits, AReportToAFileStopsWithItsNotice) {
  const std::string before = CatalogBytes(dir);
  ChildResult r = RunLimited(
      2000,
      [] {
        harness::Text("dcf");  // Description, whole catalog, to a file
        harness::Text("C:\\REPORT.TXT");
        harness::Keys({kEnter});
      },
      reports::PrintReports);
  ASSERT_EQ(0, r.exitStatus) << "the child crashed";
  EXPECT_EQ(-1, r.haltCode);  // the report returned to the menu
  EXPECT_NE(std::string::npos, r.row14.find("Error Writing Report")) << r.row14;
  EXPECT_LE(harness::ReadFileBytes(dir.File("REPORT.TXT")).size(), 2000u);
  EXPECT_TRUE(before == CatalogBytes(dir)) << "the report changed the catalog";
  EXPECT_EQ(app::kCatalogConsistent, Check().code);
}

TEST_F(FileLimits, AnExportStopsWithItsNotice) {
  for (exchange::ExchangeFormat format : {exchange::kRecordFile, exchange::kSdfFile}) {
    SCOPED_TRACE(format);
    const std::string before = CatalogBytes(dir);
    ChildResult r = RunLimited(
        3000,
        [] {
          harness::Text("C:\\OUT.EXP");
          harness::Keys({kEnter});
        },
        [format] { exchange::ExportCatalog(format); });
    ASSERT_EQ(0, r.exitStatus) << "the child crashed";
    EXPECT_EQ(-1, r.haltCode);
    EXPECT_NE(std::string::npos, r.row14.find("Export stopped: Disk write error")) << r.row14;
    EXPECT_TRUE(before == CatalogBytes(dir)) << "the export changed the catalog";
    EXPECT_EQ(app::kCatalogConsistent, Check().code);
  }
  ExpectListingsKept(kListings);
}

}  // namespace
}  // namespace reliability
