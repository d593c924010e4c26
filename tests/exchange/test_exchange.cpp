// Export and import: the SDF line writer and reader, both file formats on real files,
// and the notices of files that cannot be opened or fail half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "catalog/stamp_rec.h"
#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "platform/conversions.h"
#include "platform/dosfs.h"
#include "platform/hostio.h"
#include "platform/real6.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"
#include "ui/screen.h"

namespace {

using catalog::StampRec;
using platform::MakeReal6;
using platform::Real6ToDouble;

using harness::MakeListing;
using harness::StoredListing;
using harness::StoreListing;
using harness::WalkIndex;

// The fixture listing of the column test: every field set, a negative value and count.
StampRec FullListing() {
  // The arguments are type, number and variety of the catalog number, the same three of the
  // alternate number, and the description.
  StampRec r = MakeListing("A ", "123", "a", "SG", "45B", " ", "Lincoln");
  r.IssueDate = "1902-05-01";
  r.Denomination = "5c";
  r.Perforation = "12";
  r.Series = "Famous Americans";
  r.QtyIssued = MakeReal6(1500000);
  r.NumInPBLP = 4;
  r.MintValue = MakeReal6(12.5);
  r.UsedValue = MakeReal6(0.75);
  r.PBLPValue = MakeReal6(60);
  r.FDCValue = MakeReal6(-3.25);
  r.MintInv = 2;
  r.UsedInv = 10;
  r.PBLPInv = 0;
  r.FDCInv = -1;
  return r;
}

// Gives the record image as the data file stores it. Comparing images is stricter than comparing
// fields, because the bytes behind the end of a text count too.
std::vector<std::uint8_t> Pack(const StampRec& r) {
  std::vector<std::uint8_t> bytes(catalog::kStampRecSize);
  catalog::PackStampRec(r, bytes.data());
  return bytes;
}

// Gives each test an empty catalog named StampFil and a way to run an export or import with its
// keys typed in advance. A test that needs a second catalog calls MakeCatalogFiles again, after
// which the app's files are those of the new one.
class ExchangeTest : public harness::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    MakeCatalogFiles("StampFil");
  }

  // Closing the catalog here, outside a halt catcher, fails the test on a fatal error.
  void TearDown() override {
    // The injector goes first: a test that ended early may have left a fault set, and closing the
    // catalog would then run into it.
    platform::SetFaultInjector({});
    app::CloseCatalogFiles();
    CatalogTest::TearDown();
  }

  // Reads record n through the store without unpacking it, for tests that compare records byte for
  // byte.
  std::vector<std::uint8_t> RawRecord(std::int32_t n) {
    std::vector<std::uint8_t> bytes(catalog::kStampRecSize);
    store::GetRec(app::DataFile, n, bytes.data());
    return bytes;
  }

  // Runs an export or import, typing the file name into the name field; `extra` keys
  // answer a pause. Returns the halt code (-1: it returned by itself).
  int Run(void (*action)(exchange::ExchangeFormat), exchange::ExchangeFormat format,
          const std::string& name, bool pauseExpected = false) {
    // The keys are queued before the action starts, since it asks for the name while it runs. The
    // typed text replaces the directory offered in the field.
    harness::Text(name);
    harness::Keys({harness::kEnter});
    if (pauseExpected) harness::Keys({"x"});
    int code = harness::RunUntilHalt([&] { action(format); });
    // No key may be left over. If an expected notice did not pause, its "x" would still be in the
    // queue, so this check also proves that the pause took place.
    EXPECT_EQ(harness::KeysLeft(), 0u);
    return code;
  }
};

// --- the line writer and reader ---------------------------------------------------------

TEST(SdfLine, ColumnsFollowTheLayoutTable) {
  // Columns count from 1, as in the layout table, so the text of a column starts at first - 1 in
  // the string.
  struct Col {
    int first, width;
    const char* text;
  };
  const Col kColumns[] = {
      {1, 2, "A "},
      {3, 10, "123       "},
      {13, 1, "a"},
      {14, 2, "SG"},
      {16, 10, "45B       "},
      {26, 1, " "},
      {27, 10, "1902-05-01"},
      {37, 10, "5c        "},
      {47, 30, "Lincoln                       "},
      {77, 10, "12        "},
      {87, 20, "Famous Americans    "},
      {107, 10, "   1500000"},
      {117, 3, "  4"},
      {120, 8, "   12.50"},
      {128, 8, "    0.75"},
      {136, 8, "   60.00"},
      {144, 8, "   -3.25"},
      {152, 3, "  2"},
      {155, 3, " 10"},
      {158, 3, "  0"},
      {161, 3, " -1"},
  };
  std::string line = exchange::MakeSdfLine(FullListing());
  ASSERT_EQ(line.size(), 163u);
  // Holds the column where the next field has to begin, which proves that the fields adjoin
  // without gap or overlap: 1 + 2 = 3, 3 + 10 = 13, and finally 161 + 3 = 164, one past the 163
  // characters.
  int next = 1;
  for (const Col& c : kColumns) {
    EXPECT_EQ(c.first, next);
    EXPECT_EQ(line.substr(c.first - 1, c.width), c.text) << "column " << c.first;
    next = c.first + c.width;
  }
  EXPECT_EQ(next, 164);
}

TEST(SdfLine, TextsAreCutToTheirCapacityAndBytesAbove127Kept) {
  StampRec r;
  r.Description = std::string(30, 'x');
  r.Description.len = 200;  // a damaged length byte reads as the full capacity
  r.Series = "Caf\xe9";
  std::string line = exchange::MakeSdfLine(r);
  ASSERT_EQ(line.size(), 163u);
  // Offsets 46 and 86 are columns 47 and 87, description and series. The four characters of the
  // series are followed by 16 blanks to fill its 20 columns.
  EXPECT_EQ(line.substr(46, 30), std::string(30, 'x'));
  EXPECT_EQ(line.substr(86, 20), std::string("Caf\xe9") + std::string(16, ' '));
}

TEST(SdfLine, WideNumbersKeepTheirColumnsAndReadBack) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
    double readBack;
  };
  // A number too wide first gives up decimals and then changes to an exponent. 123456.78 takes
  // nine characters, so one decimal goes and 123456.8 fits in eight; 123456789 does not fit even
  // without decimals and becomes 1.235E+8. The digits left over go to the mantissa, which is why a
  // minus sign or a two-digit exponent costs a decimal. Rounding can carry: 9.99996e12 would be
  // 10.0000 with four decimals and turns into 1.0000E+13.
  const Case kCases[] = {
      {12.5, 8, 2, "   12.50", 12.5},
      {99999.99, 8, 2, "99999.99", 99999.99},
      {123456.78, 8, 2, "123456.8", 123456.8},
      {-12345.67, 8, 2, "-12345.7", -12345.7},
      {-1234567.4, 8, 2, "-1234567", -1234567},
      {99999999.4, 8, 2, "99999999", 99999999},
      {123456789, 8, 2, "1.235E+8", 1.235e8},
      {-123456789, 8, 2, "-1.23E+8", -1.23e8},
      {1e30, 8, 2, "1.00E+30", 1e30},
      {1234567890, 10, 0, "1234567890", 1234567890},
      {1.5e12, 10, 0, "1.5000E+12", 1.5e12},
      {-1.5e12, 10, 0, "-1.500E+12", -1.5e12},
      {9.99996e12, 10, 0, "1.0000E+13", 1e13},
      {1.23445e12, 10, 0, "1.2345E+12", 1.2345e12},  // halves round up, as fixed point does
  };
  for (const Case& c : kCases) {
    std::string text = exchange::FormatSdfReal(MakeReal6(c.value), c.width, c.decimals);
    EXPECT_EQ(text, c.text) << c.value;
    platform::RealConversion back = platform::ConvertReal(text);
    ASSERT_TRUE(back.ok) << text;
    // The tolerance is relative because most decimal fractions have no exact form in six bytes.
    EXPECT_NEAR(Real6ToDouble(back.value), c.readBack, std::fabs(c.readBack) * 1e-11) << text;
  }
}

TEST(SdfLine, ReadingFillsEveryFieldFromItsColumns) {
  StampRec r;
  // A status other than 0 is set first to show that reading clears it, so that a record used
  // before cannot pass on its deleted mark.
  r.RecStatus = 7;
  exchange::ReadSdfLine(exchange::MakeSdfLine(FullListing()), r);
  EXPECT_EQ(r.RecStatus, 0u);
  EXPECT_EQ(r.CatType.Str(), "A");  // the blank behind a one-letter type is trimmed
  EXPECT_EQ(r.CatNumber.Str(), "123");
  EXPECT_EQ(r.CatVariety.Str(), "a");
  EXPECT_EQ(r.AltType.Str(), "SG");
  EXPECT_EQ(r.AltNumber.Str(), "45B");
  EXPECT_EQ(r.AltVariety.Str(), "");
  EXPECT_EQ(r.IssueDate.Str(), "1902-05-01");
  EXPECT_EQ(r.Denomination.Str(), "5c");
  EXPECT_EQ(r.Description.Str(), "Lincoln");
  EXPECT_EQ(r.Perforation.Str(), "12");
  EXPECT_EQ(r.Series.Str(), "Famous Americans");
  EXPECT_EQ(Real6ToDouble(r.QtyIssued), 1500000);
  EXPECT_EQ(r.NumInPBLP, 4);
  EXPECT_EQ(Real6ToDouble(r.MintValue), 12.5);
  EXPECT_EQ(Real6ToDouble(r.UsedValue), 0.75);
  EXPECT_EQ(Real6ToDouble(r.PBLPValue), 60);
  EXPECT_EQ(Real6ToDouble(r.FDCValue), -3.25);
  EXPECT_EQ(r.MintInv, 2);
  EXPECT_EQ(r.UsedInv, 10);
  EXPECT_EQ(r.PBLPInv, 0);
  EXPECT_EQ(r.FDCInv, -1);
}

TEST(SdfLine, ShortEmptyAndBadLinesGiveEmptyTextsAndZeros) {
  std::string full = exchange::MakeSdfLine(FullListing());
  std::string badMint = full;
  // The replacements use offsets from 0: 119 is the mint value, 127 the used value, 106 the
  // quantity and 151 the mint count. Each new text has exactly the width of its field, or the
  // columns behind it would move. Here the decimal comma spoils the number.
  badMint.replace(119, 8, "  12,50 ");
  std::string trailingBlank = full;
  // Numbers are right-aligned in their columns. With blanks behind it even a well-formed 0.75 does
  // not convert and reads as 0.
  trailingBlank.replace(127, 8, "0.75    ");
  std::string beyondRange = full;
  // 1.0E64 is well formed but larger than a six-byte real can hold, and the field becomes 0
  // instead of a cut-off value.
  beyondRange.replace(106, 10, "    1.0E64");
  std::string hexCount = full;
  // The integer conversion takes a dollar sign as the mark of a hexadecimal number, so $1F is read
  // as 31 and not refused.
  hexCount.replace(151, 3, "$1F");

  StampRec fresh;
  exchange::ReadSdfLine("", fresh);
  EXPECT_EQ(Pack(fresh), Pack(StampRec{})) << "an empty line is an empty listing";
  StampRec r = FullListing();
  exchange::ReadSdfLine("", r);
  // The comparison is made on the written lines and not on the images: r held a full listing
  // before, and its old bytes stay behind the emptied texts.
  EXPECT_EQ(exchange::MakeSdfLine(r), exchange::MakeSdfLine(StampRec{}));

  // Six characters reach only the type and the start of the number. Whatever lies beyond the end
  // of the line must be emptied, including what the former line left in r.
  exchange::ReadSdfLine("B 7   ", r);
  EXPECT_EQ(r.CatType.Str(), "B");
  EXPECT_EQ(r.CatNumber.Str(), "7");
  EXPECT_TRUE(r.Description.Empty());
  EXPECT_EQ(r.FDCInv, 0);

  exchange::ReadSdfLine(full.substr(0, 110), r);  // ends inside the quantity's columns
  EXPECT_EQ(r.Series.Str(), "Famous Americans");
  EXPECT_EQ(Real6ToDouble(r.QtyIssued), 1);  // "   1" of "   1500000"
  EXPECT_EQ(r.NumInPBLP, 0);

  exchange::ReadSdfLine(badMint, r);
  EXPECT_EQ(Real6ToDouble(r.MintValue), 0);
  EXPECT_EQ(Real6ToDouble(r.UsedValue), 0.75) << "only the bad field becomes 0";

  exchange::ReadSdfLine(trailingBlank, r);
  EXPECT_EQ(Real6ToDouble(r.UsedValue), 0);

  exchange::ReadSdfLine(beyondRange, r);
  EXPECT_EQ(Real6ToDouble(r.QtyIssued), 0);

  exchange::ReadSdfLine(hexCount, r);
  EXPECT_EQ(r.MintInv, 31);
}

// Every number column read as the conversions read its text, whatever lies around it in
// the line (the columns are read several bytes at a time) and wherever the line ends.
TEST(SdfLine, NumberColumnsReadAsTheConversionsReadTheirTexts) {
  struct NumberColumn {
    int first, width;
    bool real;
  };
  const NumberColumn kNumbers[] = {
      {107, 10, true}, {117, 3, false}, {120, 8, true},  {128, 8, true},  {136, 8, true},
      {144, 8, true},  {152, 3, false}, {155, 3, false}, {158, 3, false}, {161, 3, false}};
  // The digits appear four times and the other characters once or a few times, so a random text is
  // often close to a number and sometimes is one.
  const std::string alphabet = "   0123456789012345678901234567890123456789..+-eE$Fx";
  std::mt19937 random(17);
  // One record serves all lines. A column that the reader failed to store would keep the number of
  // the line before and show up as a difference.
  StampRec r;
  for (int i = 0; i < 20000; ++i) {
    std::string line = exchange::MakeSdfLine(FullListing());
    for (const NumberColumn& c : kNumbers) {
      std::string text;
      if (random() % 2 == 0) {  // right-aligned digits, as an export writes them
        std::string digits = std::to_string(random() % 100000);
        // Puts the point before the last digit: 12345 becomes 1234.5, and a single 7 becomes .7.
        if (c.real && random() % 2 == 0) digits.insert(digits.size() - 1, ".");
        if (random() % 4 == 0) digits.insert(0, "-");
        // Counts have only three columns, so longer digits are cut at the right: -45678 leaves
        // -45.
        text = digits.substr(0, static_cast<std::size_t>(c.width));
      } else {
        for (int k = 0; k < c.width; ++k) text += alphabet[random() % alphabet.size()];
      }
      // Fills short digits with blanks on the left. The texts made of random characters have their
      // full width already and get none.
      text.insert(0, static_cast<std::size_t>(c.width) - text.size(), ' ');
      line.replace(static_cast<std::size_t>(c.first - 1), static_cast<std::size_t>(c.width), text);
    }
    // Leaves 100 to 162 characters. The numbers begin at column 107, so the line may end before
    // them, between two of them or in the middle of one.
    if (random() % 4 == 0) line.resize(100 + random() % 63);  // ends inside the numbers
    exchange::ReadSdfLine(line, r);
    // Both lists follow the order of the columns in kNumbers, so that nextReal and nextCount can
    // simply move on as the loop meets a real or a count.
    const platform::Real6* reals[] = {&r.QtyIssued, &r.MintValue, &r.UsedValue, &r.PBLPValue,
                                      &r.FDCValue};
    const std::int16_t* counts[] = {&r.NumInPBLP, &r.MintInv, &r.UsedInv, &r.PBLPInv, &r.FDCInv};
    int nextReal = 0, nextCount = 0;
    for (const NumberColumn& c : kNumbers) {
      const auto first = static_cast<std::size_t>(c.first - 1);
      // A column that starts behind the end of the line counts as an empty text. Without the test
      // substr would throw for a start beyond the end.
      const std::string text = first < line.size() ? line.substr(first, c.width) : "";
      if (c.real) {
        // The flag of the conversion is not asked: a text that fails must leave the field with the
        // very value ConvertReal returns for it.
        ASSERT_EQ(*reals[nextReal++], platform::ConvertReal(text).value) << '"' << text << '"';
      } else {
        const platform::IntConversion n = platform::ConvertInteger(text);
        ASSERT_EQ(*counts[nextCount++], static_cast<std::int16_t>(n.ok ? n.value : 0))
            << '"' << text << '"';
      }
    }
  }
}

// A text field keeps the bytes behind its new length as they were: the record images
// written for the lines hold them.
TEST(SdfLine, TextsKeepTheBytesBehindTheirLength) {
  std::string line = exchange::MakeSdfLine(FullListing());
  StampRec r;
  line.replace(46, 30, "Olympic games, olive          ");
  exchange::ReadSdfLine(line, r);
  line.replace(46, 30, "  Lighthouse                  ");
  exchange::ReadSdfLine(line, r);
  EXPECT_EQ(r.Description.Str(), "Lighthouse");
  // The ten letters of Lighthouse replace "Olympic ga", and "mes, olive" stays behind them. The
  // two leading blanks of the column are not stored.
  EXPECT_EQ(std::string(r.Description.data, 20), "Lighthousemes, olive");
  line.replace(46, 30, std::string(30, ' '));
  exchange::ReadSdfLine(line, r);
  // A column of blanks sets only the length to 0. The next check finds the same twenty bytes as
  // before.
  EXPECT_TRUE(r.Description.Empty());
  EXPECT_EQ(std::string(r.Description.data, 20), "Lighthousemes, olive");
  line.replace(46, 30, std::string(30, '#'));
  exchange::ReadSdfLine(line, r);
  EXPECT_EQ(r.Description.Str(), std::string(30, '#'));
  line.replace(0, 2, "AB");
  exchange::ReadSdfLine(line, r);
  exchange::ReadSdfLine("X", r);  // a short line: every other column is empty
  EXPECT_EQ(r.CatType.Str(), "X");
  // The type was "AB", so storing the single X leaves the B behind the new length. Number and
  // description are empty now as well, but their bytes are still those of the longer line.
  EXPECT_EQ(std::string(r.CatType.data, 2), "XB");
  EXPECT_EQ(std::string(r.CatNumber.data, 3), "123");
  EXPECT_EQ(std::string(r.Description.data, 30), std::string(30, '#'));
}

TEST(SdfLine, OnlyTheFirst255CharactersCount) {
  // 163 characters and 92 blanks make 255, so "junk" begins with character 256, the first one that
  // no longer counts.
  std::string line = exchange::MakeSdfLine(FullListing()) + std::string(92, ' ') + "junk";
  ASSERT_GT(line.size(), 255u);
  StampRec a, b;
  exchange::ReadSdfLine(line, a);
  exchange::ReadSdfLine(line.substr(0, 255), b);
  EXPECT_EQ(Pack(a), Pack(b));
}

// --- export -------------------------------------------------------------------------

TEST_F(ExchangeTest, ExportScreenAsksForTheNameAndShowsTheFile) {
  StoreListing(FullListing());
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "OUT.SDF"), -1);
  EXPECT_EQ(harness::Row(12, 10, 22), "Export File Name    : ");
  EXPECT_EQ(harness::Row(12, 32, 8), "OUT.SDF ");
  EXPECT_EQ(harness::Row(23, 10, 36), "Enter Name of File to export data to");
  const std::string msg = "Writing Export File: OUT.SDF";
  // Messages are centred on the 80 columns: this one has 28 characters and starts at column 40 -
  // 14 = 26. The other message tests compute the place in the same way.
  EXPECT_EQ(harness::Row(14, 40 - static_cast<int>(msg.size()) / 2, msg.size()), msg);
  EXPECT_EQ(harness::ReadFileBytes(HostFile("OUT.SDF")),
            exchange::MakeSdfLine(FullListing()) + "\r\n");
}

TEST_F(ExchangeTest, TheNameFieldStartsWithTheDirectory) {
  StoreListing(FullListing());
  std::filesystem::create_directory(HostFile("STAMPS"));
  app::ProgramState.Directory = "C:\\STAMPS";  // as the directory screen leaves it
  // End moves behind the directory in the field, so that the name is added to it. Without this key
  // the typed text would replace the directory.
  harness::Keys({harness::kEnd});
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kRecordFile, "X.DAT"), -1);
  // One listing fills one record of 161 bytes. A record export has no header in front.
  EXPECT_EQ(harness::ReadFileBytes(HostFile("STAMPS/X.DAT")).size(), 161u);
}

TEST_F(ExchangeTest, EmptyCatalogExportsAnEmptyFile) {
  for (exchange::ExchangeFormat f : {exchange::kRecordFile, exchange::kSdfFile}) {
    // With old contents in place the size 0 below proves that the export empties the file even
    // when there is nothing to write into it.
    harness::WriteFileBytes(HostFile("OUT"), "old contents");
    EXPECT_EQ(Run(exchange::ExportCatalog, f, "OUT"), -1);
    EXPECT_TRUE(std::filesystem::exists(HostFile("OUT")));
    EXPECT_EQ(std::filesystem::file_size(HostFile("OUT")), 0u) << "format " << f;
  }
}

TEST_F(ExchangeTest, QuitFormatOrNoCatalogDoNothing) {
  EXPECT_EQ(harness::RunUntilHalt([] { exchange::ExportCatalog(exchange::kQuitFormat); }), -1);
  EXPECT_EQ(harness::RunUntilHalt([] { exchange::ImportCatalog(exchange::kQuitFormat); }), -1);
  // With the catalog closed, a format that is otherwise valid must return before it shows the name
  // field. The blank row 12 below covers all four calls.
  app::CloseCatalogFiles();
  EXPECT_EQ(harness::RunUntilHalt([] { exchange::ExportCatalog(exchange::kSdfFile); }), -1);
  EXPECT_EQ(harness::RunUntilHalt([] { exchange::ImportCatalog(exchange::kSdfFile); }), -1);
  EXPECT_EQ(harness::Row(12), std::string(80, ' ')) << "no name was asked for";
}

TEST_F(ExchangeTest, ExportFollowsTheActiveIndex) {
  StoreListing(MakeListing("A ", "3", " ", "B ", "1", " ", "third"));
  StoreListing(MakeListing("A ", "1", " ", "", "", "", "first, no alternate number"));
  StoreListing(MakeListing("A ", "2", " ", "B ", "9", " ", "second"));
  StoreListing(MakeListing("", "", "", "B ", "5", " ", "no primary number"));
  // Cuts the file into lines of 163 characters and a CR LF, 165 bytes together, and collects the
  // description at offset 46 of each. The remainder check catches a broken last line, which the
  // loop itself would pass over.
  auto descriptions = [&](const std::string& file) {
    std::string bytes = harness::ReadFileBytes(HostFile(file));
    std::vector<std::string> out;
    for (std::size_t at = 0; at + 165 <= bytes.size(); at += 165) {
      EXPECT_EQ(bytes.substr(at + 163, 2), "\r\n");
      std::string d = bytes.substr(at + 46, 30);
      out.push_back(ui::TrimSpaces(d));
    }
    EXPECT_EQ(bytes.size() % 165, 0u);
    return out;
  };
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "PRIMARY.SDF"), -1);
  // The listing without a catalog number has no entry in the primary index and is therefore not
  // exported. The alternate export below leaves out the listing without an alternate number in the
  // same way and runs in the order of the alternate numbers 1, 5 and 9.
  EXPECT_EQ(descriptions("PRIMARY.SDF"),
            (std::vector<std::string>{"first, no alternate number", "second", "third"}));

  app::ProgramState.AlternateMode = true;
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "ALT.SDF"), -1);
  EXPECT_EQ(descriptions("ALT.SDF"),
            (std::vector<std::string>{"third", "no primary number", "second"}));
  // Export reads its listings into the shared record, so whatever that record held before is gone
  // afterwards.
  EXPECT_EQ(catalog::SharedStampRec.Description.Str(), "second") << "the last listing written";
  // Neither index may be left standing on a path from the walk.
  EXPECT_EQ(app::AlternateIndex.PathDepth, 0);
  EXPECT_EQ(app::PrimaryIndex.PathDepth, 0);
}

TEST_F(ExchangeTest, ExportFileThatCannotBeCreatedIsReported) {
  StoreListing(FullListing());
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "C:\\NODIR\\OUT.SDF", true), -1);
  const std::string msg = "Unable to Open Export File: C:\\NODIR\\OUT.SDF";
  EXPECT_EQ(harness::Row(14, 40 - static_cast<int>(msg.size()) / 2, msg.size()), msg);
  // A directory missing from the path is not created on the way.
  EXPECT_FALSE(std::filesystem::exists(HostFile("NODIR")));
}

TEST_F(ExchangeTest, TheOpenCatalogFilesAreNeverExchangeFiles) {
  StoreListing(FullListing());
  // The listing has to be on disk before the bytes are read, or the comparison after the refused
  // export would start from an outdated file.
  store::FlushFile(app::DataFile);
  const std::string before = harness::ReadFileBytes(HostFile("StampFil.DAT"));
  // The name is typed in small letters although the file is StampFil.DAT: the check for open files
  // must ignore case, as DOS names do. An export that went through would empty the catalog it is
  // reading.
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kRecordFile, "stampfil.dat", true), -1);
  EXPECT_NE(harness::Row(14).find("Unable to Open Export File: stampfil.dat"), std::string::npos);
  EXPECT_EQ(harness::ReadFileBytes(HostFile("StampFil.DAT")), before);

  // Reading the data file while adding to it would never reach its end.
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kRecordFile, "STAMPFIL.DAT", true), -1);
  EXPECT_NE(harness::Row(14).find("Unable to Open Import File: STAMPFIL.DAT"), std::string::npos);
  EXPECT_EQ(store::UsedRecords(app::DataFile), 1);
}

TEST_F(ExchangeTest, WriteFailureStopsTheExportAndKeepsTheCatalogUsable) {
  for (exchange::ExchangeFormat f : {exchange::kRecordFile, exchange::kSdfFile}) {
    SCOPED_TRACE(f);
    // Each format starts from a new catalog, which keeps the count of 301 at the end right for
    // both.
    MakeCatalogFiles("StampFil");
    for (int i = 1; i <= 300; ++i)  // more than one buffer of output
      StoreListing(MakeListing("A ", std::to_string(i).c_str(), " ", "", "", ""));
    // Set only after the listings are stored, so that storing them does not meet the fault.
    platform::SetFaultInjector(platform::FailNth(platform::IoOp::Write, 1, ENOSPC, true));
    harness::Text("FULL.OUT");
    harness::Keys({harness::kEnter, "x"});
    int code = harness::RunUntilHalt([&] { exchange::ExportCatalog(f); });
    // Removed before the catalog is used again; the listing stored below has to reach the disk.
    platform::SetFaultInjector({});
    EXPECT_EQ(code, -1) << "the program goes on";
    EXPECT_EQ(harness::KeysLeft(), 0u) << "the notice waited for a key";
    const std::string msg = "Export stopped: Disk write error";
    EXPECT_EQ(harness::Row(14, 40 - static_cast<int>(msg.size()) / 2, msg.size()), msg);
    // The notice must have replaced the progress message on the same row, with no rest of it
    // beside the centred text.
    EXPECT_EQ(harness::Row(14).find("Writing"), std::string::npos);

    // Shows that the failed export did no harm to the open files: another listing can be stored,
    // flushed and read back, and the walk finds the 300 old entries and the new one.
    std::int32_t n = StoreListing(MakeListing("Z ", "1", " ", "", "", ""));
    store::FlushFile(app::DataFile);
    store::FlushIndex(app::PrimaryIndex);
    EXPECT_EQ(WalkIndex(app::PrimaryIndex).size(), 301u);
    EXPECT_EQ(StoredListing(n).CatType.Str(), "Z ");
  }
}

// --- import -------------------------------------------------------------------------

TEST_F(ExchangeTest, SdfRoundTripGivesTheSameListings) {
  std::vector<StampRec> listings;
  listings.push_back(FullListing());
  // This listing carries what the line format changes: blanks around the description, and amounts
  // with more decimals than their columns keep.
  StampRec b = MakeListing("C ", "12B", "x", "", "", "", "  padded  ");
  b.MintValue = MakeReal6(1.005);
  b.UsedValue = MakeReal6(2.345);
  b.QtyIssued = MakeReal6(1234.5);
  listings.push_back(b);
  // A type of one letter without its padding, and an alternate number that looks hexadecimal but
  // is a text and has to stay "$1F".
  StampRec c = MakeListing("Q", "7", " ", "Z ", "$1F", "v", "hex alternate");
  c.FDCValue = MakeReal6(-0.5);
  // The smallest count that fits its three columns.
  c.NumInPBLP = -99;
  listings.push_back(c);
  for (const StampRec& r : listings) StoreListing(r);
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "ALL.SDF"), -1);

  // A second, empty catalog takes the import, so every listing found afterwards comes from the
  // file.
  MakeCatalogFiles("Other");
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "ALL.SDF"), -1);
  // Import adds data records without touching the indexes. They must be rebuilt before the walk
  // can find anything.
  exchange::RebuildIndexes();
  std::vector<std::int32_t> refs = WalkIndex(app::PrimaryIndex);
  ASSERT_EQ(refs.size(), 3u);
  // Repeats the rounding of the export, with halves away from zero: 1234.5 becomes 1235 without
  // decimals. It works on the absolute value and puts the sign back, because floor alone would
  // send negative halves the other way.
  auto round = [](platform::Real6 v, int decimals) {
    double scale = std::pow(10.0, decimals);
    return std::floor(std::fabs(Real6ToDouble(v)) * scale + 0.5) / scale *
           (Real6ToDouble(v) < 0 ? -1 : 1);
  };
  auto trimmed = [](std::string_view s) {
    std::string t(s);
    return ui::TrimSpaces(t);
  };
  // The catalog was walked by primary key; listings were stored in that order.
  for (std::size_t i = 0; i < refs.size(); ++i) {
    SCOPED_TRACE(i);
    const StampRec& a = listings[i];
    StampRec r = StoredListing(refs[i]);
    EXPECT_EQ(r.RecStatus, 0u);
    // The reader drops the padding of type and variety, so "A " comes back as "A". Both spellings
    // have to give the same key, or the imported listing would sort and match differently.
    EXPECT_EQ(catalog::MakeCatalogKey(r.CatType.Str(), r.CatNumber, r.CatVariety),
              catalog::MakeCatalogKey(a.CatType, a.CatNumber, a.CatVariety));
    EXPECT_EQ(catalog::MakeCatalogKey(r.AltType.Str(), r.AltNumber, r.AltVariety),
              catalog::MakeCatalogKey(a.AltType, a.AltNumber, a.AltVariety));
    EXPECT_EQ(r.CatType.Str(), trimmed(a.CatType));
    EXPECT_EQ(r.CatVariety.Str(), trimmed(a.CatVariety));
    EXPECT_EQ(r.AltNumber.Str(), trimmed(a.AltNumber));
    EXPECT_EQ(r.Description.Str(), trimmed(a.Description));
    EXPECT_EQ(r.Series.Str(), trimmed(a.Series));
    EXPECT_EQ(Real6ToDouble(r.QtyIssued), round(a.QtyIssued, 0));
    for (auto field :
         {&StampRec::MintValue, &StampRec::UsedValue, &StampRec::PBLPValue, &StampRec::FDCValue})
      EXPECT_NEAR(Real6ToDouble(r.*field), round(a.*field, 2), 1e-9);
    EXPECT_EQ(r.NumInPBLP, a.NumInPBLP);
    EXPECT_EQ(r.MintInv, a.MintInv);
    EXPECT_EQ(r.FDCInv, a.FDCInv);
  }
}

TEST_F(ExchangeTest, WideValuesSurviveTheRoundTrip) {
  StampRec r = MakeListing("W ", "1", " ", "", "", "");
  // At 9 and 9 characters these two amounts are wider than their columns and lose a decimal, while
  // the quantity changes to an exponent, which loses nothing here.
  r.MintValue = MakeReal6(123456.78);
  r.UsedValue = MakeReal6(-12345.67);
  r.QtyIssued = MakeReal6(1.5e12);
  r.FDCInv = 7;
  StoreListing(r);
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "WIDE.SDF"), -1);
  std::string bytes = harness::ReadFileBytes(HostFile("WIDE.SDF"));
  ASSERT_EQ(bytes.size(), 165u) << "the columns hold";

  MakeCatalogFiles("Other");
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "WIDE.SDF"), -1);
  StampRec back = StoredListing(1);
  // The expected value goes through MakeReal6 as well, so that both sides have the same six-byte
  // rounding and can be compared exactly.
  EXPECT_EQ(Real6ToDouble(back.MintValue), Real6ToDouble(MakeReal6(123456.8)));
  EXPECT_EQ(Real6ToDouble(back.UsedValue), Real6ToDouble(MakeReal6(-12345.7)));
  EXPECT_EQ(Real6ToDouble(back.QtyIssued), 1.5e12);
  // The last column of the line arrives intact only if no wide number before it has pushed the
  // columns along.
  EXPECT_EQ(back.FDCInv, 7);
}

TEST_F(ExchangeTest, RecordFileRoundTripIsByteForByte) {
  StampRec a = FullListing();
  StampRec b = MakeListing("B ", "9", " ", "X ", "1", " ");
  // Copies the 29 characters without a terminator into a field whose length stays 0. They are
  // invisible as text, but a record export has to carry them along.
  std::memcpy(b.Description.data, "leftover bytes behind the end", 29);  // length stays 0
  std::int32_t na = StoreListing(a);
  std::int32_t nb = StoreListing(b);
  const std::vector<std::uint8_t> ra = RawRecord(na), rb = RawRecord(nb);
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kRecordFile, "ALL.REC"), -1);
  std::string file = harness::ReadFileBytes(HostFile("ALL.REC"));
  std::string expected(ra.begin(), ra.end());  // "A " sorts before "B "
  expected.append(rb.begin(), rb.end());
  EXPECT_EQ(file, expected);

  MakeCatalogFiles("Other");
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kRecordFile, "ALL.REC"), -1);
  const std::string msg = "Reading Import File: ALL.REC";
  EXPECT_EQ(harness::Row(13, 40 - static_cast<int>(msg.size()) / 2, msg.size()), msg);
  // Two listings and the header, which takes up record 0. The imported ones therefore have the
  // numbers 1 and 2.
  ASSERT_EQ(store::TotalRecords(app::DataFile), 3);
  EXPECT_EQ(RawRecord(1), ra);
  EXPECT_EQ(RawRecord(2), rb);
  EXPECT_TRUE(WalkIndex(app::PrimaryIndex).empty()) << "the import writes data records only";
}

TEST_F(ExchangeTest, ADataFileCopyAddsExactlyItsListingsInUse) {
  std::int32_t n1 = StoreListing(MakeListing("A ", "1", " ", "", "", "", "kept one"));
  std::int32_t n2 = StoreListing(MakeListing("A ", "2", " ", "", "", "", "deleted"));
  std::int32_t n3 = StoreListing(MakeListing("A ", "3", " ", "", "", "", "kept three"));
  // The deleted record stays in the file between the two others, marked as free, and must not come
  // back as a listing.
  store::DeleteRec(app::DataFile, n2);
  const std::vector<std::uint8_t> r1 = RawRecord(n1), r3 = RawRecord(n3);
  // Closing puts everything on disk before the file is copied.
  app::CloseCatalogFiles();
  std::filesystem::copy_file(HostFile("StampFil.DAT"), HostFile("COPY.DAT"));

  MakeCatalogFiles("Other");
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kRecordFile, "COPY.DAT"), -1);
  EXPECT_EQ(store::UsedRecords(app::DataFile), 2);
  EXPECT_EQ(RawRecord(1), r1);
  // The former record 3 moves up to 2. Neither the header at the front of the copy nor the deleted
  // record takes a place in the new file.
  EXPECT_EQ(RawRecord(2), r3);
}

TEST_F(ExchangeTest, TruncatedRecordFileKeepsTheCompleteRecords) {
  std::string file;
  for (const char* number : {"1", "2"}) {
    std::vector<std::uint8_t> bytes = Pack(MakeListing("T ", number, " ", "", "", ""));
    file.append(bytes.begin(), bytes.end());
  }
  // Adds 100 of the 161 bytes that a third record would need.
  file.append(100, '\0');
  harness::WriteFileBytes(HostFile("CUT.REC"), file);
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kRecordFile, "CUT.REC", true), -1);
  const std::string msg = "Import stopped: incomplete last record";
  EXPECT_EQ(harness::Row(14, 40 - static_cast<int>(msg.size()) / 2, msg.size()), msg);
  EXPECT_EQ(store::UsedRecords(app::DataFile), 2);
  EXPECT_EQ(StoredListing(2).CatNumber.Str(), "2");
  std::string dat = harness::ReadFileBytes(HostFile("StampFil.DAT"));
  // Header and two records are on disk while the catalog is still open, so a stopped import also
  // writes out what it has added, and nothing of the incomplete record.
  EXPECT_EQ(dat.size(), 3u * 161u);
}

TEST_F(ExchangeTest, ReadFailureStopsTheImport) {
  std::string file = exchange::MakeSdfLine(FullListing()) + "\r\n";
  harness::WriteFileBytes(HostFile("IN.SDF"), file);
  // The input file was written before the fault is set, and the first read fails. The import must
  // report that instead of taking it for the end of the file.
  platform::SetFaultInjector(platform::FailNth(platform::IoOp::Read, 1, EIO));
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "IN.SDF", true), -1);
  platform::SetFaultInjector({});
  const std::string msg = "Import stopped: Disk read error";
  EXPECT_EQ(harness::Row(14, 40 - static_cast<int>(msg.size()) / 2, msg.size()), msg);
  EXPECT_EQ(store::UsedRecords(app::DataFile), 0);
}

TEST_F(ExchangeTest, MissingImportFileIsReported) {
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "NONE.SDF", true), -1);
  const std::string msg = "Unable to Open Import File: NONE.SDF";
  EXPECT_EQ(harness::Row(14, 40 - static_cast<int>(msg.size()) / 2, msg.size()), msg);
  EXPECT_EQ(harness::Row(23, 10, 38), "Enter Name of File to import data from");
  EXPECT_EQ(harness::Row(12, 10, 22), "Import File Name    : ");
  // The one record is the header: nothing has been added.
  EXPECT_EQ(store::TotalRecords(app::DataFile), 1);

  // Enter at once keeps the name "C:\", a directory, which is no file to read.
  harness::Keys({harness::kEnter, "x"});
  EXPECT_EQ(harness::RunUntilHalt([] { exchange::ImportCatalog(exchange::kRecordFile); }), -1);
  const std::string dirMsg = "Unable to Open Import File: C:\\";
  EXPECT_EQ(harness::Row(14, 40 - static_cast<int>(dirMsg.size()) / 2, dirMsg.size()), dirMsg);
  EXPECT_EQ(store::TotalRecords(app::DataFile), 1);
}

TEST_F(ExchangeTest, APipeNamedAsTheExchangeFileNeverHangs) {
  // A pipe blocks whoever opens it until the other side is there, unless it is opened in a way
  // that does not wait. The two runs below try both directions with no partner present.
  ASSERT_EQ(::mkfifo(HostFile("PIPE").c_str(), 0600), 0);
  ::alarm(20);  // a hang ends the test run instead of holding it
  // Nobody reads the pipe: the export cannot open it.
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "PIPE", true), -1);
  EXPECT_NE(harness::Row(14).find("Unable to Open Export File: PIPE"), std::string::npos);
  // Nobody writes to it: the import reads it as empty.
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "PIPE"), -1);
  ::alarm(0);
  EXPECT_EQ(store::TotalRecords(app::DataFile), 1);
}

// A device or a pipe with a reader cannot be emptied, only written: the export goes to it.
TEST_F(ExchangeTest, ExportGoesToADeviceOrAPipeWithAReader) {
  StoreListing(FullListing());
  // The path leads through drive Z: to the null device of the host.
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "Z:\\dev\\null"), -1);
  // The halt code is the same after a notice as after a successful export, so the message row is
  // looked at too.
  EXPECT_EQ(harness::Row(14).find("Unable to Open"), std::string::npos);

  ASSERT_EQ(::mkfifo(HostFile("PIPE").c_str(), 0600), 0);
  // The reader has to exist before the export starts, since the export does not wait for one.
  // O_NONBLOCK keeps this open itself from waiting for a writer.
  int reader = ::open(HostFile("PIPE").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::alarm(20);  // a hang ends the test run instead of holding it
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "PIPE"), -1);
  ::alarm(0);
  EXPECT_EQ(harness::Row(14).find("Unable to Open"), std::string::npos);
  char buf[1024];
  // The export has closed its end by now, but its bytes stay in the pipe while the reader is open.
  // One line of 165 bytes fits easily into the buffer.
  ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
            exchange::MakeSdfLine(FullListing()) + "\r\n");
}

TEST_F(ExchangeTest, SdfImportTakesEveryLineUpToCtrlZ) {
  const std::string full = exchange::MakeSdfLine(FullListing());
  struct Case {
    const char* name;
    std::string contents;
    std::vector<std::string> numbers;  // CatNumber of each record added
  };
  // An empty line still counts as a listing, with empty fields. Ctrl-Z ends the file wherever it
  // stands: the "B 8" in front of it is kept as the last line and the rest is ignored. The
  // literals are split behind \x1a because a following 9 or B would be read as another digit of
  // the escape.
  const Case kCases[] = {
      {"CR LF ends", full + "\r\n" + "B 7\r\n", {"123", "7"}},
      {"LF ends", full + "\n" + "B 7\n", {"123", "7"}},
      {"no end on the last line", full + "\r\nB 7", {"123", "7"}},
      {"an empty line", full + "\r\n\r\nB 7\r\n", {"123", "", "7"}},
      {"Ctrl-Z between lines", full + "\r\n\x1a" + "B 7\r\n", {"123"}},
      {"Ctrl-Z inside a line",
       "B 8\x1a"
       "9\r\nB 7\r\n",
       {"8"}},
      {"an empty file", "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MakeCatalogFiles("StampFil");
    harness::WriteFileBytes(HostFile("IN.SDF"), c.contents);
    EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "IN.SDF"), -1);
    ASSERT_EQ(store::UsedRecords(app::DataFile), static_cast<std::int32_t>(c.numbers.size()));
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      StampRec r = StoredListing(static_cast<std::int32_t>(i + 1));
      EXPECT_EQ(r.CatNumber.Str(), c.numbers[i]);
      EXPECT_EQ(r.RecStatus, 0u);
    }
  }
}

// The import reads its lines where the reader holds them; each record it adds is the
// image of the line as ReadSdfLine reads it on its own, bytes behind the texts included.
TEST_F(ExchangeTest, ImportedRecordsAreTheLinesAsReadOneByOne) {
  std::mt19937 random(23);
  const std::string full = exchange::MakeSdfLine(FullListing());
  // Ctrl-Z and line ends are absent, since either would change the number of lines the import
  // sees.
  const std::string alphabet = "  ab 0123456789.-+eE$\xe9";
  std::vector<std::string> lines;
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    std::string line = full;
    // Overwrites up to eleven characters anywhere in the line, in texts and numbers alike.
    for (int k = static_cast<int>(random() % 12); k > 0; --k)
      line[random() % line.size()] = alphabet[random() % alphabet.size()];
    const int cut = static_cast<int>(random() % 8);
    // About one line in eight is cut short, possibly to nothing, and another one in eight gets up
    // to 149 characters more. At 163 + 149 = 312 some lines pass the limit of 255.
    if (cut == 0) line.resize(random() % line.size());
    if (cut == 1) line += std::string(random() % 150, 'z');
    lines.push_back(line);
    file += line + (random() % 2 == 0 ? "\r\n" : "\n");
  }
  harness::WriteFileBytes(HostFile("IN.SDF"), file);
  // The import reads into the shared record without clearing it, so the bytes behind the first
  // line's texts are those it holds now. The reference must start from the same bytes and then
  // read the lines in the same order.
  StampRec reference = catalog::SharedStampRec;
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "IN.SDF"), -1);
  ASSERT_EQ(store::UsedRecords(app::DataFile), static_cast<std::int32_t>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    exchange::ReadSdfLine(lines[i], reference);
    ASSERT_EQ(RawRecord(static_cast<std::int32_t>(i + 1)), Pack(reference)) << "line " << i;
  }
  EXPECT_EQ(Pack(catalog::SharedStampRec), Pack(reference)) << "the last line stays read";
}

TEST_F(ExchangeTest, ImportingTheSameFileTwiceKeepsTheLowerRecordsInTheIndexes) {
  StoreListing(MakeListing("A ", "1", " ", "S ", "10", " "));
  StoreListing(MakeListing("A ", "2", " ", "S ", "20", " "));
  EXPECT_EQ(Run(exchange::ExportCatalog, exchange::kSdfFile, "TWO.SDF"), -1);
  MakeCatalogFiles("Other");
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "TWO.SDF"), -1);
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "TWO.SDF"), -1);
  // The second import adds both listings again as records 3 and 4, because an import does not look
  // for duplicates.
  EXPECT_EQ(store::UsedRecords(app::DataFile), 4);
  exchange::RebuildIndexes();
  // Records 3 and 4 have keys that are already taken by 1 and 2, and the rebuild keeps the entry
  // of the lower record in both indexes.
  EXPECT_EQ(WalkIndex(app::PrimaryIndex), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(WalkIndex(app::AlternateIndex), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(ExchangeTest, ImportPutsTheDataFileHeaderOnDisk) {
  // Storing and deleting one listing leaves record 1 free, and the flush puts that state of the
  // header on disk. The import then has to change it there too.
  std::int32_t n = StoreListing(MakeListing("A ", "1", " ", "", "", ""));
  store::DeleteRec(app::DataFile, n);
  store::FlushFile(app::DataFile);
  harness::WriteFileBytes(HostFile("IN.SDF"), "A 5\r\n");
  EXPECT_EQ(Run(exchange::ImportCatalog, exchange::kSdfFile, "IN.SDF"), -1);
  EXPECT_EQ(StoredListing(1).CatNumber.Str(), "5") << "the free record was reused";
  std::string dat = harness::ReadFileBytes(HostFile("StampFil.DAT"));
  // Four bytes of 0xFF are -1, the end of the free list, in place of record 1. The length 8 is
  // given because the literal contains zero bytes, at which the string would otherwise stop.
  EXPECT_EQ(dat.substr(0, 8), std::string("\xff\xff\xff\xff\0\0\0\0", 8))
      << "the free list on disk is empty again";
}

}  // namespace
