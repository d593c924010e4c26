// The commands of the command line on real catalogs: the CSV round trip, refused imports
// leaving the catalog as it was, usage errors, the lock, search, statistics against the
// screen, and checked backups.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "app/check_repair.h"
#include "app/command_line.h"
#include "catalog/listing_actions.h"
#include "catalog/stamp_rec.h"
#include "exchange/csv.h"
#include "platform/real6.h"
#include "store/data_file.h"
#include "store/program_state.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"

namespace {

using catalog::StampRec;
using platform::MakeReal6;

// What one run left behind. Run takes code straight from RunCommandLine; RunWithFileLimit takes it
// from the child's wait status. The tests read 0 as done, 1 as a command that failed and 2 as a
// usage error or a catalog that could not be opened.
struct Result {
  int code = 0;
  std::string out, err;
};

// Consumes the stream: it is closed here, so the caller must not touch f again. Reading goes by
// byte count, so NUL bytes and line ends arrive unchanged.
std::string ReadBack(std::FILE* f) {
  std::fflush(f);
  std::string s;
  std::rewind(f);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Gives the bytes a record field holds for UTF-8 source text. A character without a code page 437
// form fails the running test with the converter's reason, but the function still returns.
std::string Cp437(std::string_view utf8) {
  std::string out, reason;
  EXPECT_TRUE(exchange::Cp437FromUtf8(utf8, out, reason)) << reason;
  return out;
}

// Drives the commands through app::RunCommandLine inside the test process and compares catalog
// files as raw bytes. Both Run and MakeCatalogOf close the catalog before returning, so a test can
// read the files or start the next command from a closed state.
class CommandLine : public harness::CatalogTest {
 protected:
  // A member rather than a local, so the setting lasts as long as the fixture and covers each Run
  // of a test.
  harness::ScopedEnv drives_{"CORVINAL_DRIVES", nullptr};

  // Runs corvinal with the arguments in this process; the catalog files are closed after.
  Result Run(std::vector<std::string> args) {
    // The pointers lead into program and args, which both outlive the call; args is taken by value
    // so that the strings are writable copies.
    std::vector<char*> argv;
    std::string program = "corvinal";
    argv.push_back(program.data());
    // The reference matters: a pointer into a loop copy would dangle after its iteration.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const char* catalog = nullptr;
    Result r;
    // The terminating null is not counted: {"--export", "-"} makes four entries in argv and an
    // argc of 3.
    r.code = app::RunCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), catalog, out, err);
    r.out = ReadBack(out);
    r.err = ReadBack(err);
    app::CloseCatalogFiles();
    harness::InstallScript();
    return r;
  }

  // Data file and both indexes in one string, so a single comparison shows a change in one of the
  // three. The separators keep bytes that moved from the end of one file to the start of the next
  // from going unnoticed.
  std::string Catalog(const std::string& name = "StampFil") const {
    return FileBytes(name + ".DAT") + "|" + FileBytes(name + ".IN1") + "|" +
           FileBytes(name + ".IN2");
  }

  // Makes the catalog C:\<name> with these listings, closed again.
  void MakeCatalogOf(const std::vector<StampRec>& listings, const std::string& name = "StampFil") {
    // Listings are stored in vector order into a new catalog, so the first becomes record 1, the
    // second record 2. The round trip test relies on these numbers.
    MakeCatalogFiles(name);
    for (const StampRec& r : listings) harness::StoreListing(r);
    app::CloseCatalogFiles();
  }

  // Records are 161 bytes and record 0 at the front is not a listing, so record 1 starts at byte
  // 161 and record 4 at byte 644. A number past the end of the file makes substr throw.
  std::string Record(const std::string& name, int recNo) const {
    return FileBytes(name + ".DAT").substr(static_cast<std::size_t>(recNo) * 161, 161);
  }
};

// Every field at its limit, non-ASCII text, values of many digits.
StampRec FullListing() {
  // Used by the round trip test, whose expected row spells out each of these values; change one
  // here and that row must follow.
  StampRec r;
  r.CatType = "SC";
  r.CatNumber = "1234567890";
  r.CatVariety = "a";
  r.AltType = "MI";
  r.AltNumber = "C123456789";
  r.AltVariety = "z";
  r.IssueDate = "1902-05-01";
  r.Denomination = Cp437("1 ½ £ ¢ ok");
  // Exactly 30 characters, the most the description holds. The comma forces the field into quotes
  // and the inner quotes must be doubled, so it exercises the CSV quoting together with the
  // character conversion.
  r.Description = Cp437("Österreich, \"é\" ½ £ ¢ é Ö ñ ßx");
  // The trailing blank is part of the value and has to survive the export and the import.
  r.Perforation = "11 x 10,5 ";
  r.Series = Cp437("Série générale 1900");
  r.QtyIssued = MakeReal6(123456789012.0);
  r.NumInPBLP = 32767;
  // One third has no exact binary form. The export writes 0.3333333333335, and the import must
  // turn those digits back into the same stored bytes.
  r.MintValue = MakeReal6(1.0 / 3);
  r.UsedValue = MakeReal6(12345.6789);
  r.PBLPValue = MakeReal6(-0.01);
  // Small enough to be exported with an exponent, as 1E-30, so the import has to read that
  // notation too.
  r.FDCValue = MakeReal6(1e-30);
  // The inventories take both ends of the range an import accepts, -32768 and 32767.
  r.MintInv = -32768;
  r.UsedInv = 32767;
  r.PBLPInv = 0;
  r.FDCInv = 999;
  return r;
}

// A numbered listing as the form stores it (an empty variety is a blank).
StampRec FormListing(int i) {
  // The round trip compares whole records, so the original needs the same blank that an import
  // stores for an empty variety; otherwise that one byte would differ.
  StampRec r = harness::NumberedListing(i);
  r.AltVariety = " ";
  return r;
}

TEST_F(CommandLine, ACsvRoundTripKeepsEveryListingByteForByte) {
  // Two listings have no catalog number and so no place in the primary order. They are stored as
  // records 2 and 5, between and after the others, to show that the export still reaches them.
  StampRec noPrimary = harness::MakeListing("", "", " ", "SG ", "77", " ", "alternate only");
  noPrimary.AltType = "SG";
  StampRec empty = harness::MakeListing("", "", " ", "MI", "1", " ");
  empty.Description = "";
  // Stored out of key order: the export follows the primary index, then the rest.
  MakeCatalogOf({FormListing(9), noPrimary, FullListing(), FormListing(2), empty});
  ASSERT_EQ(Catalog().size() > 0, true);

  Result first = Run({"--export", "first.csv"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out + first.err, "");
  const std::string csv = FileBytes("first.csv");
  // Primary order A 2, A 9, SC ...; then records 2 and 5 in record order.
  std::vector<std::string> lines;
  // Only text closed by CR LF counts as a line. Were the last row written without its line end,
  // five lines would be found instead of six.
  for (std::size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(csv.substr(at, end - at));
  }
  // The header and five listings.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(0, 4), "A,2,");
  EXPECT_EQ(lines[2].substr(0, 4), "A,9,");
  EXPECT_EQ(lines[3],
            "SC,1234567890,a,MI,C123456789,z,1 ½ £ ¢ ok,1902-05-01,"
            "\"Österreich, \"\"é\"\" ½ £ ¢ é Ö ñ ßx\",\"11 x 10,5 \",Série générale 1900,"
            "123456789012,32767,0.3333333333335,12345.6789,-0.01,1E-30,-32768,32767,0,999");
  // Absent texts become empty fields while absent numbers are written as 0; the blank variety
  // comes out empty as well.
  EXPECT_EQ(lines[4], ",,,SG,77,,,,alternate only,,,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(lines[5], ",,,MI,1,,,,,,,0,0,0,0,0,0,0,0,0,0");

  Result imported = Run({"--import", "first.csv", "second"});
  ASSERT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out, "5 listings imported into C:\\SECOND.DAT (a new catalog)\n");
  // The second catalog holds its records in the order of the CSV, so the two listings without a
  // primary number are still last and in the same sequence, and the exports can be equal.
  Result again = Run({"--export", "second.csv", "second"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(FileBytes("second.csv"), csv);

  // The listings are the first catalog's, byte for byte, in the order of the file.
  const int order[] = {4, 1, 3, 2, 5};
  // order[k] is the record in the first catalog that became record k + 1 in the second. For k = 0,
  // record 1 of SECOND must equal record 4 of StampFil, the listing A 2.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(Record("SECOND", k + 1), Record("StampFil", order[k])) << "listing " << k + 1;
  }
  // Both indexes hold every listing with a number in them.
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(app::RunCatalogCheck("second", out), app::kCatalogConsistent) << ReadBack(out);
}

TEST_F(CommandLine, ExportToStandardOutputAndOverAnExistingFile) {
  MakeCatalogOf({harness::NumberedListing(1)});
  harness::WriteFileBytes(HostFile("old.csv"), "old contents that are longer than the new ones");
  // With a common umask a newly made file would get 0644, so finding 0600 after the export shows
  // that the mode of the old file was carried over.
  ASSERT_EQ(::chmod(HostFile("old.csv").c_str(), 0600), 0);
  Result r = Run({"--export", "old.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(::stat(HostFile("old.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // a private file stays private
  // A lone "-" stands for standard output, and the bytes must equal those in the file, CR LF
  // included.
  Result piped = Run({"--export", "-"});
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out, FileBytes("old.csv"));
  EXPECT_EQ(piped.out, exchange::CsvHeaderRow() + "A,1,,,,,,,Stamp 1,,,0,0,1,0,0,0,1,0,0,0\r\n");
  // No temporary file is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(c_.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  // The catalog's own files are never written over.
  Result onto = Run({"--export", "StampFil.DAT"});
  // The target is the data file of the very catalog being exported; writing the CSV there would
  // destroy its source.
  EXPECT_EQ(onto.code, 1);
  EXPECT_EQ(onto.err, "corvinal: StampFil.DAT: cannot be written: it is a file of the catalog\n");
}

TEST_F(CommandLine, ARefusedImportNamesEveryFaultAndChangesNothing) {
  // The collision cases below depend on this listing: "us,1" clashes with its catalog number and
  // "sg,5" with its alternate number, although the case of the types differs.
  MakeCatalogOf({harness::MakeListing("US", "1", " ", "SG", "5", " ", "kept")});
  const std::string before = Catalog();
  const std::string header =
      "catalog_type,catalog_number,alternate_type,alternate_number,description\n";
  // csv is the whole file to import and err the faults it must draw; the closing "nothing
  // imported" line is common to the cases and added in the loop.
  struct Case {
    std::string csv;
    std::string err;
  } cases[] = {
      {header + "US,2,,,abcdefghijklmnopqrstuvwxyz12345\n",
       "corvinal: in.csv:2: description: 31 characters, the field holds 30\n"},
      {header + "US,2,,,5 €\n",
       "corvinal: in.csv:2: description: character U+20AC has no code page 437 form\n"},
      {"catalog_number,mint_value,fdc_inventory\n2,1.2.3,0\n3,0,70000\n",
       "corvinal: in.csv:2: mint_value: \"1.2.3\" is not a number\n"
       "corvinal: in.csv:3: fdc_inventory: 70000 is outside -32768..32767\n"},
      {header + "us,1,,,\n",
       "corvinal: in.csv:2: catalog_number: a listing with this catalog identification is in "
       "the catalog\n"},
      {header + "US,2,sg,5,\n",
       "corvinal: in.csv:2: alternate_number: a listing with this alternate identification is in "
       "the catalog\n"},
      {header + "US,7,,,\nUS,7,,,again\n",
       "corvinal: in.csv:3: catalog_number: the same catalog identification as line 2\n"},
      {header + "US,,,,no number\n",
       "corvinal: in.csv:2: catalog_number: neither a catalog_number nor an alternate_number\n"},
      {"catalog_number,price\n2,10\n", "corvinal: in.csv:1: price: unknown column\n"},
      {header + "US,2,,,\"never closed\n",
       "corvinal: in.csv:2: field 5: a quote opened here is never closed\n"},
      {"", "corvinal: in.csv:1: header: the file has no header row\n"},
  };
  // The cases share one catalog without rebuilding it, which works only because each refusal must
  // leave it equal to before.
  for (const Case& c : cases) {
    harness::WriteFileBytes(HostFile("in.csv"), c.csv);
    Result r = Run({"--import", "in.csv"});
    EXPECT_EQ(r.code, 1) << c.csv;
    EXPECT_EQ(r.err, c.err + "corvinal: in.csv: nothing imported\n") << c.csv;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Catalog(), before) << c.csv;
  }

  // 25 faults: the first 20 and a count of the rest.
  std::string csv = "catalog_number,mint_inventory\n";
  for (int i = 0; i < 25; ++i) csv += std::to_string(100 + i) + ",x\n";
  harness::WriteFileBytes(HostFile("in.csv"), csv);
  Result r = Run({"--import", "in.csv"});
  EXPECT_EQ(r.code, 1);
  std::string want;
  for (int i = 0; i < 20; ++i) {
    want += "corvinal: in.csv:" + std::to_string(i + 2) +
            ": mint_inventory: \"x\" is not a whole number\n";
  }
  want += "corvinal: in.csv: 5 more faults\ncorvinal: in.csv: nothing imported\n";
  EXPECT_EQ(r.err, want);
  EXPECT_EQ(Catalog(), before);

  // A refused file makes no catalog where there was none.
  Result none = Run({"--import", "in.csv", "fresh"});
  // in.csv still holds the 25 faults, so the refusal has to come before the files for the new name
  // are made.
  EXPECT_EQ(none.code, 1);
  EXPECT_FALSE(std::filesystem::exists(HostFile("FRESH.DAT")));
}

TEST_F(CommandLine, AnImportAddsToTheCatalogAndBothIndexesFindIt) {
  MakeCatalogOf({harness::NumberedListing(1)});
  harness::WriteFileBytes(HostFile("in.csv"),
                          "\xEF\xBB\xBF"
                          "Description,CATALOG_NUMBER,catalog_type,alternate_number\r\n"
                          "\"Zwei, \"\"rot\"\"\",2,a,\r\n"
                          ",,,\r\n"
                          "\"two\r\nlines? no: one\",3,A,X1\r\n");
  Result bad = Run({"--import", "in.csv"});
  EXPECT_EQ(bad.err,
            "corvinal: in.csv:4: description: a line break, which a field cannot hold\n"
            "corvinal: in.csv: nothing imported\n");
  // The same rows without the mark and the line break inside a field, and with plain LF ends,
  // which are accepted as well as CR LF.
  harness::WriteFileBytes(HostFile("in.csv"),
                          "Description,CATALOG_NUMBER,catalog_type,alternate_number\n"
                          "\"Zwei, \"\"rot\"\"\",2,a,\n"
                          ",,,\n"
                          "drei,3,A,X1\n");
  Result r = Run({"--import", "in.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Two, not three: the empty row makes no listing. An existing catalog was extended, so the text
  // lacks "(a new catalog)".
  EXPECT_EQ(r.out, "2 listings imported into C:\\StampFil.DAT\n");
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(app::RunCatalogCheck(nullptr, out), app::kCatalogConsistent) << ReadBack(out);

  Result listed = Run({"--export", "-"});
  // The type typed as "a" comes back as "A", so the new listings sort behind A 1 in the same
  // group.
  EXPECT_EQ(listed.out, exchange::CsvHeaderRow() +
                            "A,1,,,,,,,Stamp 1,,,0,0,1,0,0,0,1,0,0,0\r\n"
                            "A,2,,,,,,,\"Zwei, \"\"rot\"\"\",,,0,0,0,0,0,0,0,0,0,0\r\n"
                            "A,3,,,X1,,,,drei,,,0,0,0,0,0,0,0,0,0,0\r\n");
}

// Runs the command in a child whose files may grow to `limit` bytes at most (SIGXFSZ
// ignored, so a write past it fails with EFBIG as on a full disk).
Result RunWithFileLimit(rlim_t limit, std::vector<std::string> args, const std::string& dir) {
  // The limit is set in a forked child because it binds the whole process, and an ordinary user
  // cannot raise a lowered hard limit again. Output goes to files in dir, which the parent reads
  // once the child has ended.
  const std::string outPath = dir + "/limit.out", errPath = dir + "/limit.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::fopen(outPath.c_str(), "w");
    std::FILE* err = std::fopen(errPath.c_str(), "w");
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit alike. The limit holds for each file separately, not for their sum.
    struct rlimit rl = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::vector<char*> argv;
    std::string program = "corvinal";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* catalog = nullptr;
    // Unlike Run, the child does not call CloseCatalogFiles afterwards. A failed import therefore
    // leaves the files as the command left them, and the next opening has to deal with that state.
    int code =
        app::RunCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), catalog, out, err);
    // _exit does not flush stdio buffers, so without these two closes the messages would be lost.
    // It is used so that the child runs none of the exit handlers inherited from the test process.
    std::fclose(out);
    std::fclose(err);
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result r;
  // A child killed by a signal gets 128 plus its number, for example 139 for signal 11, so a crash
  // cannot pass for the expected code 1.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = harness::ReadFileBytes(outPath);
  r.err = harness::ReadFileBytes(errPath);
  return r;
}

TEST_F(CommandLine, AFullDiskLeavesTheOldFileAndTheCatalogAsTheyWere) {
  std::vector<StampRec> many;
  // Sixty rows of about 41 bytes come to more than 2400 bytes, so the export breaks off at the
  // limit of 2000 used below.
  for (int i = 1; i <= 60; ++i) many.push_back(FormListing(i));
  MakeCatalogOf(many);
  harness::WriteFileBytes(HostFile("old.csv"), "the old export");
  const std::string before = Catalog();

  // The export cannot be written whole: the old file stays, nothing is left beside it.
  Result r = RunWithFileLimit(2000, {"--export", "old.csv"}, c_.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "corvinal: old.csv: cannot be written: File too large\n");
  EXPECT_EQ(FileBytes("old.csv"), "the old export");
  for (const auto& e : std::filesystem::directory_iterator(c_.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }

  // An import that cannot be stored ends as a storage error, and the next opening puts the
  // catalog back as it was.
  std::string csv = "catalog_type,catalog_number,description\n";
  // 200 records of 161 bytes would add 32,200 bytes to the data file, which the limit below is
  // meant to cut short.
  for (int i = 1; i <= 200; ++i) csv += "B," + std::to_string(i) + ",a listing of its own\n";
  harness::WriteFileBytes(HostFile("in.csv"), csv);
  r = RunWithFileLimit(before.size() / 2 + 2000, {"--import", "in.csv"}, c_.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("corvinal: storage error 101"), std::string::npos) << r.err;
  Result check = Run({"--export", "-"});
  EXPECT_EQ(check.code, 0) << check.err;
  std::string want = exchange::CsvHeaderRow();
  // The loop runs from 1 to 60 while the export follows the primary index, so listing 10 must come
  // after 9 and not directly after 1.
  for (const StampRec& l : many) want += exchange::CsvListingRow(l);
  EXPECT_EQ(check.out, want);
}

TEST_F(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
  MakeCatalogOf({FormListing(1)});
  // One case for each kind of output, from the single help text to rows and reports. Run is no
  // help here, since it always supplies a working temporary file.
  for (std::vector<std::string> args : {std::vector<std::string>{"--stats"},
                                        {"--help"},
                                        {"--export", "-"},
                                        {"--find", "a"},
                                        {"--report", "general"}}) {
    std::vector<char*> argv;
    std::string program = "corvinal";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The device opens normally and refuses the data when it is written out. Short output may sit
    // in the stdio buffer until a flush, so a command has to flush and check before it can report
    // success.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    const char* catalog = nullptr;
    const int code =
        app::RunCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), catalog, full, err);
    // The code is already taken at this point, so an error that first showed at this close would
    // come too late: the command itself must have noticed it.
    std::fclose(full);
    app::CloseCatalogFiles();
    EXPECT_EQ(code, 1) << args[0];
    EXPECT_NE(ReadBack(err).find("corvinal: standard output: "), std::string::npos) << args[0];
  }
}

TEST_F(CommandLine, UsageErrorsAreRefusedWithExitCodeTwo) {
  // The cases run in a directory without a catalog. Faults in the arguments, such as a search text
  // with no code page 437 form, must thus be found before a missing catalog is complained of. In
  // "nothing-here" the name is cut to eight characters and put in upper case, giving NOTHING-.DAT.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-x"}, "corvinal: unknown option -x (see corvinal --help)\n"},
      {{"-H"}, "corvinal: unknown option -H (see corvinal --help)\n"},
      {{"--chek"}, "corvinal: unknown option --chek (see corvinal --help)\n"},
      {{"--chek=1"}, "corvinal: unknown option --chek (see corvinal --help)\n"},
      {{"--check", "--repair"}, "corvinal: one action at a time: --check and --repair\n"},
      {{"--export", "a.csv", "--find", "x"},
       "corvinal: one action at a time: --export and --find\n"},
      {{"--export"}, "corvinal: --export needs an argument (see corvinal --help)\n"},
      {{"--export", "a.csv", "one", "two"},
       "corvinal: one catalog at a time: two is one too many\n"},
      {{"--stats", "-"}, "corvinal: \"-\" is not a catalog name\n"},
      {{"--range", "mint"}, "corvinal: --range belongs to --report\n"},
      {{"--alternate", "--export", "a.csv"},
       "corvinal: --alternate belongs to --report and --stats\n"},
      {{"--report", "summary"},
       "corvinal: --report: unknown type \"summary\" (description, general, inventory or xref)\n"},
      {{"--report", "general", "--range", "partial"},
       "corvinal: --range: unknown range \"partial\" (catalog, mint, used, pblp, fdc or "
       "FROM..TO)\n"},
      {{"--report", "general", "--range", "US..US,2"},
       "corvinal: --range: \"US\" is not TYPE,NUMBER or TYPE,NUMBER,VARIETY\n"},
      {{"--report", "general", "--range", "USA,1..US,2"},
       "corvinal: --range: the type \"USA\" is longer than 2 characters\n"},
      {{"--report", "general", "--range", "US,1..US,2..US,3"},
       "corvinal: --range: \"US,1..US,2..US,3\" has more than one \"..\"\n"},
      {{"--find", "5 €"},
       "corvinal: --find: \"5 €\": character U+20AC has no code page 437 form\n"},
      {{"--stats", "nothing-here"}, "corvinal: C:\\NOTHING-.DAT: there is no such catalog\n"},
      {{"--import", "/dev/null", "c:\\nodir\\new"},
       "corvinal: C:\\NODIR\\NEW.DAT: the catalog's directory does not exist\n"},
  };
  for (Case& c : cases) {
    Result r = Run(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // Nothing was taken for a catalog to make.
  for (const auto& e : std::filesystem::directory_iterator(c_.path())) ADD_FAILURE() << e.path();

  Result help = Run({"-h"});
  EXPECT_EQ(help.code, 0);
  // The short and the long option must print the same text.
  EXPECT_EQ(help.out, Run({"--help"}).out);
  EXPECT_NE(help.out.find("--import FILE"), std::string::npos);
  EXPECT_EQ(Run({"-V"}).out, "Corvinal Version 2.20\n");

  // Without an action the screen program is to run, on the catalog given.
  std::vector<char*> argv;
  // argv takes char*, so the arguments need writable storage, which string literals are not.
  std::string a0 = "corvinal", a1 = "mycoll";
  char* args[] = {a0.data(), a1.data(), nullptr};
  const char* catalog = nullptr;
  // A lone catalog name is no action: the call returns kStartScreen and leaves it to the caller to
  // start the screen.
  EXPECT_EQ(app::RunCommandLine(2, args, catalog), app::kStartScreen);
  // The name is handed back as typed, not resolved to a path such as C:\MYCOLL.DAT.
  EXPECT_STREQ(catalog, "mycoll");
}

TEST_F(CommandLine, TheLockRefusesAChangeWhileAnotherProgramHasTheCatalog) {
  MakeCatalogOf({harness::NumberedListing(1)});
  harness::WriteFileBytes(HostFile("in.csv"), "catalog_number\n5\n");
  const std::string before = Catalog();
  // flock belongs to the open file, not to the process. A lock on this descriptor therefore
  // conflicts with the commands' own opening of the file, even though they run in the same
  // process. Read access is enough to take either kind of lock.
  const int fd = ::open(HostFile("StampFil.DAT").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);

  // The screen program holds its catalog alone: no command may open it.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Reading commands are refused here as well as the import, because an exclusive lock tolerates
  // no shared one beside it.
  for (std::vector<std::string> args : {std::vector<std::string>{"--import", "in.csv"},
                                        {"--export", "-"},
                                        {"--stats"},
                                        {"--backup", "."}}) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_EQ(r.err, "corvinal: C:\\StampFil.DAT: the catalog is in use by another program\n");
    EXPECT_EQ(r.out, "");
  }
  // Another reader shares its lock with readers, not with a change.
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  // A second flock on the same descriptor converts its lock, so at this point only a shared one is
  // held.
  EXPECT_EQ(Run({"--export", "-"}).code, 0);
  EXPECT_EQ(Run({"--import", "in.csv"}).code, 2);
  EXPECT_EQ(Catalog(), before);
  ::close(fd);
  // Closing the descriptor gave up the lock. The same import now succeeds, so the lock was all
  // that stood in its way.
  EXPECT_EQ(Run({"--import", "in.csv"}).code, 0);
}

TEST_F(CommandLine, FindMatchesAnyTextFieldWithoutRegardToCase) {
  // The matches lie in different fields: Series here, Description in shouting and Perforation in
  // altOnly.
  StampRec austria = harness::MakeListing("A ", "5", " ", "", "", " ", "Posthorn");
  austria.Series = Cp437("Österreich 1850");
  StampRec shouting = harness::MakeListing("A ", "3", " ", "", "", " ");
  // In code page 437 the capital and the small letter are separate bytes outside ASCII, so folding
  // only A to Z would miss this listing.
  shouting.Description = Cp437("ÖSTERREICH-UNGARN");
  StampRec altOnly = harness::MakeListing("", "", " ", "ANK", "1", " ");
  altOnly.AltType = "OE";
  altOnly.Perforation = Cp437("österr.");
  // A plain O is not an Ö: this listing must stay out of the result.
  StampRec other = harness::MakeListing("A ", "4", " ", "", "", " ", "Osterreich without dots");
  MakeCatalogOf({austria, altOnly, other, shouting});
  Result r = Run({"--find", "österr"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Hits come in export order, not in the order stored: A 3, then A 5, then the listing that has
  // no catalog number.
  EXPECT_EQ(r.out, exchange::CsvHeaderRow() + exchange::CsvListingRow(shouting) +
                       exchange::CsvListingRow(austria) + exchange::CsvListingRow(altOnly));
  EXPECT_EQ(Run({"--find", "POSTHORN"}).out,
            exchange::CsvHeaderRow() + exchange::CsvListingRow(austria));
  // No match still yields the header row, so the output remains a valid CSV.
  EXPECT_EQ(Run({"--find", "nowhere"}).out, exchange::CsvHeaderRow());
}

TEST_F(CommandLine, StatsShowTheFiguresOfTheStatisticsScreen) {
  MakeCatalogFiles();
  for (int i = 1; i <= 3; ++i) harness::StoreListing(harness::NumberedListing(i));
  // The number of the record to be removed. Its key goes first and the record after it, so the
  // index does not point to a freed record. These listings have no alternate number, so the
  // primary key is the only one.
  std::int32_t ref = 2;
  store::IndexKey key = catalog::MakeCatalogKey("A ", "2", " ");
  store::DeleteKey(app::PrimaryIndex, ref, key);
  store::DeleteRec(app::DataFile, 2);
  app::CloseCatalogFiles();

  Result r = Run({"--stats"});
  ASSERT_EQ(r.code, 0) << r.err;

  // The screen, on the same catalog.
  ASSERT_EQ(harness::RunUntilHalt(app::OpenCatalogFiles), -1);
  ASSERT_TRUE(app::ProgramState.FilesOpen);
  // Queued before the screen runs, because ShowStatistics is called directly and nobody is there
  // to press a key.
  harness::Keys({harness::kEnter});
  ASSERT_EQ(harness::RunUntilHalt(catalog::ShowStatistics), -1);
  auto value = [](int row) {
    std::string s = harness::Row(row, 44, 26);  // up to the frame
    // If the row is blank, the first erase empties the string; the second then starts at npos + 1,
    // which is 0, and does nothing.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  EXPECT_EQ(r.out, "total records: " + value(9) + "\nrecords in use: " + value(10) +
                       "\ndata file name: " + value(11) + "\ndrive: " + value(12) +
                       "\ndirectory: " + value(13) + "\nversion: 2.20\n");
  // Total records counts record 0 and the three stored, the deleted one included: 4. In use are
  // only records 1 and 3.
  EXPECT_EQ(value(9) + " " + value(10), "4 2");
  // The files were opened directly for the screen and not through Run, so they have to be closed
  // by hand before the next command.
  app::CloseCatalogFiles();
  EXPECT_EQ(Run({"--stats", "--alternate"}).out, r.out);
}

TEST_F(CommandLine, BackupsAreDatedCheckedAndNeverOverwritten) {
  MakeCatalogOf({harness::NumberedListing(1), harness::NumberedListing(2)});
  std::filesystem::create_directory(HostFile("saved"));
  const std::string dir = HostFile("saved");
  Result first = Run({"--backup", dir});
  ASSERT_EQ(first.code, 0) << first.err;
  // A constant stamp can be expected only because the clock stands still under the test, which
  // also makes the second backup fall into the same second.
  const std::string stem = dir + "/StampFil-20261222-140307";
  EXPECT_EQ(first.out,
            stem + ".DAT\n" + stem + ".IN1\n" + stem + ".IN2\nbackup checked: 2 listings\n");
  for (const char* ext : {".DAT", ".IN1", ".IN2"}) {
    EXPECT_EQ(harness::ReadFileBytes(stem + ext), FileBytes(std::string("StampFil") + ext)) << ext;
  }
  // The same second again: new names, the first copies untouched.
  Result second = Run({"--backup", dir + "/"});
  ASSERT_EQ(second.code, 0) << second.err;
  // The three files take the same -2, so a set stays recognisable by its stem. The slash at the
  // end of the directory is not doubled in the names.
  EXPECT_EQ(second.out,
            stem + "-2.DAT\n" + stem + "-2.IN1\n" + stem + "-2.IN2\nbackup checked: 2 listings\n");
  // Checks the copies themselves through their paths, independently of what the command reported.
  app::CatalogCheck check = app::CheckCatalog({stem + "-2.DAT", stem + "-2.IN1", stem + "-2.IN2"});
  EXPECT_TRUE(check.Opened);
  EXPECT_TRUE(check.Problems.empty());
  EXPECT_EQ(check.Listings, 2);

  // A damaged catalog gives damaged copies: kept, but no success.
  std::string in1 = FileBytes("StampFil.IN1");
  // One altered byte leaves the file length and the data file as they were. Copying therefore
  // succeeds, and only the check made on the copies can reveal the damage.
  in1[1321 + 5 + 9] = 'Z';  // a key of the first page
  harness::WriteFileBytes(HostFile("StampFil.IN1"), in1);
  Result damaged = Run({"--backup", dir});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(damaged.err.find("do not pass the catalog check"), std::string::npos) << damaged.err;
  // The damaged set gets the next free suffix, -3, and remains on disk despite exit code 1.
  EXPECT_TRUE(std::filesystem::exists(stem + "-3.DAT"));

  Result nowhere = Run({"--backup", HostFile("missing")});
  // A missing backup directory counts as a failed command, code 1, whereas a missing catalog
  // directory is refused with 2.
  EXPECT_EQ(nowhere.code, 1);
  EXPECT_EQ(nowhere.err, "corvinal: " + HostFile("missing") + ": not a directory\n");
}

}  // namespace
