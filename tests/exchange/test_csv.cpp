// The CSV codec: code page 437 <-> UTF-8, case folding, the shortest value texts, quoting,
// the splitting of records, the header and the checks of one row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "exchange/csv.h"
#include "platform/conversions.h"
#include "platform/real6.h"
#include "tests/fuzz/csv_fuzz_entry.h"

namespace {

using exchange::CsvFault;
using exchange::CsvRecord;

// Lets the tests spell code page texts in readable UTF-8. A text that cannot be converted fails
// the calling test with its reason, but the test goes on with whatever was converted.
std::string Cp437(std::string_view utf8) {
  std::string out, reason;
  EXPECT_TRUE(exchange::Cp437FromUtf8(utf8, out, reason)) << utf8 << ": " << reason;
  return out;
}

// Joins the faults into one text, a line for each, so that a test compares number, order and
// wording at once. An empty text means no fault.
std::string Faults(const std::vector<CsvFault>& faults) {
  std::string s;
  for (const CsvFault& f : faults) {
    s += std::to_string(f.line) + ": " + f.field + ": " + f.reason + "\n";
  }
  return s;
}

TEST(CsvCharacters, EveryCodePageByteComesBackFromItsUtf8) {
  // Byte 0 is left out because it is shown as a blank and would come back as byte 32. The control
  // bytes do take part: byte 9 returns although U+0009 itself is refused below, so its UTF-8 form
  // is a different character.
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp437(exchange::Utf8FromCp437(byte)), byte) << "byte " << b;
  }
  // The collector's characters, both ways.
  EXPECT_EQ(Cp437("£ ½ ¢ é Ö"), "\x9C \xAB \x9B \x82 \x99");
  EXPECT_EQ(exchange::Utf8FromCp437("\x9C\xAB\x9B\x82\x99"), "£½¢éÖ");
  // Byte 0 shows as a blank.
  EXPECT_EQ(exchange::Utf8FromCp437(std::string(1, '\0')), " ");
}

TEST(CsvCharacters, TextWithoutACodePageFormIsRefusedWithItsReason) {
  struct Case {
    std::string text;
    std::string reason;
  } cases[] = {
      {"5 €", "character U+20AC has no code page 437 form"},
      {"a\nb", "a line break, which a field cannot hold"},
      {"a\rb", "a line break, which a field cannot hold"},
      {"tab\there", "character U+0009 has no code page 437 form"},
      {"\xC3", "not UTF-8 text"},              // cut short
      {"\xC3(", "not UTF-8 text"},             // no continuation byte
      {"\xC0\xAF", "not UTF-8 text"},          // overlong "/"
      {"\xED\xA0\x80", "not UTF-8 text"},      // a surrogate
      {"\xF4\x90\x80\x80", "not UTF-8 text"},  // beyond U+10FFFF
      {"\xE9t\xE9", "not UTF-8 text"},         // Latin-1, not UTF-8
  };
  // The reason is compared as well as the refusal, since line breaks, characters outside the code
  // page and malformed UTF-8 are told apart.
  for (const Case& c : cases) {
    std::string out, reason;
    EXPECT_FALSE(exchange::Cp437FromUtf8(c.text, out, reason)) << c.text;
    EXPECT_EQ(reason, c.reason) << c.text;
  }
}

TEST(CsvCharacters, CaseFoldingCoversTheAccentedAndGreekCapitals) {
  EXPECT_EQ(exchange::FoldCp437Case(Cp437("ÖSTERREICH Ärger Élan ÑÇÜÅÆ Σ Φ")),
            Cp437("österreich ärger élan ñçüåæ σ φ"));
  // Letters without a capital in the code page, digits and lines stay as they are.
  EXPECT_EQ(exchange::FoldCp437Case(Cp437("âêß½─12")), Cp437("âêß½─12"));

  // ListingContains folds the listing's texts but expects its search text folded already, hence
  // the FoldCp437Case around each one. It looks at more than one field: "c1" is found in the
  // alternate number C12. An empty search text matches.
  catalog::StampRec rec;
  rec.Series = Cp437("Österreich 1850");
  rec.AltNumber = "C12";
  EXPECT_TRUE(exchange::ListingContains(rec, exchange::FoldCp437Case(Cp437("österreich"))));
  EXPECT_TRUE(exchange::ListingContains(rec, exchange::FoldCp437Case(Cp437("c1"))));
  EXPECT_TRUE(exchange::ListingContains(rec, ""));
  EXPECT_FALSE(exchange::ListingContains(rec, exchange::FoldCp437Case(Cp437("ostereich"))));
}

TEST(CsvNumbers, ValuesGetTheirShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},         {12.5, "12.5"},       {0.07, "0.07"},
      {-3.25, "-3.25"}, {1500000, "1500000"}, {1.0 / 3, "0.3333333333335"},
      {1e30, "1E+30"},  {2.5e-9, "2.5E-9"},   {123456789012.0, "123456789012"},
  };
  // A third needs all thirteen digits shown in the table, because a shorter text would read back
  // to different bytes. Large and small values change to an exponent, while 123456789012 is still
  // written out.
  for (const Case& c : cases) {
    platform::Real6 r = platform::MakeReal6(c.value);
    EXPECT_EQ(exchange::ShortestRealText(r), c.text) << c.value;
  }
  // Any six bytes with an exponent: the text reads back to the very same bytes.
  std::mt19937 random(20);
  for (int i = 0; i < 20000; ++i) {
    platform::Real6 r;
    for (auto& b : r.b) b = static_cast<std::uint8_t>(random());
    // With an exponent byte of 0 the value is zero whatever the other five bytes hold, and no text
    // could bring those bytes back.
    if (r.b[0] == 0) r.b[0] = 1;
    const std::string text = exchange::ShortestRealText(r);
    platform::RealConversion back = platform::ConvertReal(text);
    ASSERT_TRUE(back.ok) << text;
    ASSERT_TRUE(back.value == r) << text;
  }
}

// A comma, a quote, a line break or a blank at either end calls for quotes, and a quote inside is
// doubled. The blanks need them so that a reader which trims fields keeps them.
TEST(CsvWriting, FieldsAreQuotedOnlyWhereTheyMustBe) {
  EXPECT_EQ(exchange::CsvField("plain"), "plain");
  EXPECT_EQ(exchange::CsvField(""), "");
  EXPECT_EQ(exchange::CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(exchange::CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(exchange::CsvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(exchange::CsvField(" lead"), "\" lead\"");
  EXPECT_EQ(exchange::CsvField("trail "), "\"trail \"");
  // A formula stays text: nothing is added or taken away.
  EXPECT_EQ(exchange::CsvField("=1+2"), "=1+2");
}

TEST(CsvWriting, AListingRowHoldsTheFormsFieldsInTheFormsOrder) {
  catalog::StampRec r;
  // The blank that pads a one-letter type and the blank that stands for no variety are storage
  // forms. The row below shows them as "A" and as an empty field.
  r.CatType = "A ";
  r.CatNumber = "123";
  r.CatVariety = " ";
  r.AltType = "SG";
  r.AltNumber = "45";
  r.AltVariety = "b";
  r.IssueDate = "1902";
  r.Denomination = "5c";
  r.Description = Cp437("Lincoln, £ ½");
  r.Perforation = "12";
  r.Series = "Famous";
  r.QtyIssued = platform::MakeReal6(1500000);
  r.NumInPBLP = 4;
  r.MintValue = platform::MakeReal6(12.5);
  r.FDCValue = platform::MakeReal6(-3.25);
  r.MintInv = 2;
  r.FDCInv = -1;
  EXPECT_EQ(exchange::CsvHeaderRow(),
            "catalog_type,catalog_number,catalog_variety,alternate_type,alternate_number,"
            "alternate_variety,denomination,issue_date,description,perforation,series,"
            "quantity_issued,number_in_pblp,mint_value,used_value,pblp_value,fdc_value,"
            "mint_inventory,used_inventory,pblp_inventory,fdc_inventory\r\n");
  // Fields that were never set, such as the used value, are written as 0 and not left empty.
  // Denomination comes before the issue date here, matching the header and not the order of the
  // assignments above.
  EXPECT_EQ(exchange::CsvListingRow(r),
            "A,123,,SG,45,b,5c,1902,\"Lincoln, £ ½\",12,Famous,1500000,4,12.5,0,0,-3.25,2,0,0,-1"
            "\r\n");
}

TEST(CsvReading, RecordsSplitAtCommasAndLineEndsOutsideQuotes) {
  // The input mixes both line ends, starts with a UTF-8 byte order mark and has no line end after
  // its last record. The mark must not become part of the first field, and the empty line gives no
  // record, whereas a lone comma gives one with two empty fields.
  std::vector<CsvFault> faults;
  std::vector<CsvRecord> records = exchange::SplitCsv(
      "\xEF\xBB\xBF"
      "a,b\r\n"
      "\"x, y\",\"say \"\"hi\"\"\"\n"
      "\n"
      "\"two\r\nlines\",z\r\n"
      ",\n"
      "last,\"\"",
      faults);
  EXPECT_EQ(Faults(faults), "");
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"x, y", "say \"hi\""}));
  EXPECT_EQ(records[2].fields, (std::vector<std::string>{"two\r\nlines", "z"}));
  EXPECT_EQ(records[3].fields, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(records[4].fields, (std::vector<std::string>{"last", ""}));
  // Lines count the file's lines: the empty line and the line break inside quotes too.
  EXPECT_EQ(records[0].line, 1);
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[2].line, 4);
  EXPECT_EQ(records[3].line, 6);
  EXPECT_EQ(records[4].line, 7);
}

// A fault drops its own record and splitting goes on with the next line, which leaves two records
// of three. An unclosed quote is different: it swallows the rest of the text, so only the record
// before it remains.
TEST(CsvReading, QuotingFaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* faults;
    std::size_t records;
  } cases[] = {
      {"a,b\nc,\"open\nd,e\n", "2: field 2: a quote opened here is never closed\n", 1},
      {"a,b\n\"x\"y,z\nc,d\n", "2: field 1: a character follows the closing quote\n", 2},
      {"a,b\nx,y\"z\nc,d\n", "2: field 2: a quote inside a field that does not begin with one\n",
       2},
  };
  for (const Case& c : cases) {
    std::vector<CsvFault> faults;
    std::vector<CsvRecord> records = exchange::SplitCsv(c.text, faults);
    EXPECT_EQ(Faults(faults), c.faults) << c.text;
    EXPECT_EQ(records.size(), c.records) << c.text;
  }
}

TEST(CsvReading, HeaderNamesMatchWithoutCaseInAnyOrder) {
  std::vector<CsvFault> faults;
  CsvRecord header{1, {"FDC_Inventory", " catalog_number", "Description"}};
  // The result holds, for each column of the file, its place among the 21 export columns counted
  // from 0: fdc_inventory is the last, 20. The blank before catalog_number is ignored.
  EXPECT_EQ(exchange::MapCsvHeader(header, faults), (std::vector<int>{20, 1, 8}));
  EXPECT_EQ(Faults(faults), "");

  CsvRecord bad{1, {"catalog_number", "price", "Catalog_Number"}};
  // Repeated names are recognised without regard to case as well, and the fault quotes the name as
  // the header spells it.
  exchange::MapCsvHeader(bad, faults);
  EXPECT_EQ(Faults(faults), "1: price: unknown column\n1: Catalog_Number: column named twice\n");
}

// The header of the tests below: the identification, the description and the numbers.
const std::vector<int> kColumns = {0, 1, 2, 4, 8, 11, 13, 17};

catalog::StampRec ReadRow(std::vector<std::string> fields, std::vector<CsvFault>& faults,
                          bool* ok = nullptr) {
  catalog::StampRec rec;
  bool read = exchange::ReadCsvListing(CsvRecord{7, std::move(fields)}, kColumns, rec, faults);
  if (ok != nullptr) *ok = read;
  return rec;
}

TEST(CsvReading, ARowIsStoredAsTheFormStoresIt) {
  std::vector<CsvFault> faults;
  bool ok = false;
  catalog::StampRec r =
      ReadRow({"us", "12", "", "C3", "Österreich ½", "1500000", ".5", "-4"}, faults, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Faults(faults), "");
  // Types are stored in capitals and filled up to two characters: "us" becomes "US", and the "a"
  // further down becomes "A ".
  EXPECT_EQ(r.CatType.Str(), "US");
  EXPECT_EQ(r.CatVariety.Str(), " ");
  EXPECT_EQ(r.AltNumber.Str(), "C3");
  EXPECT_EQ(r.AltType.Str(), "");      // a missing column is empty
  EXPECT_EQ(r.AltVariety.Str(), " ");  // and an empty variety a blank
  EXPECT_EQ(r.Description.Str(), Cp437("Österreich ½"));
  EXPECT_TRUE(r.QtyIssued == platform::MakeReal6(1500000));
  EXPECT_TRUE(r.MintValue == platform::MakeReal6(0.5));
  EXPECT_EQ(r.MintInv, -4);
  EXPECT_EQ(r.RecStatus, 0u);

  r = ReadRow({"a", "1"}, faults, &ok);  // a short row: the rest is empty or 0
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.CatType.Str(), "A ");
  EXPECT_TRUE(r.MintValue == platform::Real6{});
}

// Lengths are counted in characters and not in UTF-8 bytes: thirty x and one é are 31 characters,
// though 32 bytes. A number too large for a real, such as 1e999, is reported in the same words as
// one that is misspelt.
TEST(CsvReading, EachFaultOfARowIsNamed) {
  struct Case {
    std::vector<std::string> fields;
    const char* faults;
  } cases[] = {
      {{"USA", "1"}, "7: catalog_type: 3 characters, the field holds 2\n"},
      {{"U", "12345678901"}, "7: catalog_number: 11 characters, the field holds 10\n"},
      {{"U", "1", "éé"}, "7: catalog_variety: 2 characters, the field holds 1\n"},
      {{"U", "1", "", "", std::string(30, 'x') + "é"},
       "7: description: 31 characters, the field holds 30\n"},
      {{"U", "1", "", "", "5 €"}, "7: description: character U+20AC has no code page 437 form\n"},
      {{"U", "1", "", "", "", "1,5"}, "7: quantity_issued: \"1,5\" is not a number\n"},
      {{"U", "1", "", "", "", "", "1e999"}, "7: mint_value: \"1e999\" is not a number\n"},
      {{"U", "1", "", "", "", "", "", "2.5"}, "7: mint_inventory: \"2.5\" is not a whole number\n"},
      {{"U", "1", "", "", "", "", "", "40000"},
       "7: mint_inventory: 40000 is outside -32768..32767\n"},
      {{"U", "", "", ""}, "7: catalog_number: neither a catalog_number nor an alternate_number\n"},
      {{"U", "1", "", "", "", "", "", "", "extra"}, "7: field 9: the header has only 8 columns\n"},
  };
  for (const Case& c : cases) {
    std::vector<CsvFault> faults;
    // Starts as true so that the check below passes only if the read itself turned it to false.
    bool ok = true;
    ReadRow(c.fields, faults, &ok);
    EXPECT_FALSE(ok) << c.faults;
    EXPECT_EQ(Faults(faults), c.faults);
  }
  // The limits themselves are accepted: 30 accented characters, the largest counts.
  std::vector<CsvFault> faults;
  bool ok = false;
  catalog::StampRec r =
      ReadRow({"ÖÖ", "1234567890", "é", "C", std::string(30, 'x'), "", "", "-32768"}, faults, &ok);
  EXPECT_TRUE(ok) << Faults(faults);
  EXPECT_EQ(r.CatType.Str(), "\x99\x99");  // no capital of ö to make
  EXPECT_EQ(r.MintInv, -32768);
}

// The fuzz target's seeds and every finding kept, through the same entry as the fuzzer.
TEST(CsvReading, TheFuzzCorpusReadsSafelyAndRowsReadBackAsWritten) {
  // The corpus is found from the source directory, so the test does not depend on where it is
  // started.
  const std::filesystem::path dir =
      std::filesystem::path(CORVINAL_SOURCE_DIR) / "tests" / "fuzz" / "corpus_csv";
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // RunCsv answers with an empty text when its checks hold. Otherwise the text it returns
    // appears in the failure beside the file's name.
    EXPECT_EQ(csvfuzz::RunCsv(bytes.data(), bytes.size()), "") << e.path().filename();
    ++files;
  }
  // Without this an empty corpus directory would pass with nothing read.
  EXPECT_GT(files, 0);
}

}  // namespace
