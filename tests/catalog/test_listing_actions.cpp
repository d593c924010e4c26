// The listing actions run whole, with scripted keys, on a real catalog in a temporary
// directory. Every change is checked on the screen and in the files on disk, read beside
// the open handles (raw bytes of the data file, copies of the index files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/catalog_files.h"
#include "catalog/listing_actions.h"
#include "catalog/listing_screens.h"
#include "catalog/stamp_rec.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/real6.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "store/tree_check.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/harness.h"
#include "ui/menus.h"

namespace catalog {
namespace {

using harness::Attr;
using harness::kEnter;
using harness::kEsc;
using harness::kPgDn;
using harness::kPgUp;
using harness::Row;

// The screen checks compare with colour attributes, so they hold only while the tests run in a
// colour text mode.
const unsigned kStyle0 = harness::ColourAttr(ui::kStyleNormal),
               kStyle1 = harness::ColourAttr(ui::kStyleHighlight),
               kStyle2 = harness::ColourAttr(ui::kStyleBright),
               kStyle3 = harness::ColourAttr(ui::kStylePrompt);
// The two ways a run can end: kHalted when the scripted keys run out while the action still waits
// for one, which leaves its screen up for checking, and kReturned when the action comes back to
// its caller by itself.
constexpr int kHalted = platform::kHaltScriptEnd;
constexpr int kReturned = -1;

// A field of the form that is left as it stands (Enter only).
const std::string kKeep = "<keep>";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The two identifications of a listing as typed on the form; "" empties a field.
struct Ident {
  std::string type, number, variety, altType, altNumber, altVariety;
};

// One index entry: the key bytes and the record number.
using Entry = std::pair<std::string, std::int32_t>;

// Builds the expected key with MakeCatalogKey, so the tests compare key bytes without spelling out
// their encoding. An empty variety is passed as one blank, since that is how it stands in the
// index.
Entry KeyEntry(std::string_view type, std::string_view number, std::string_view variety,
               std::int32_t recNo) {
  return {MakeCatalogKey(type, number, variety).Str(), recNo};
}

// Sends one form field and the Enter that ends it. kKeep sends the Enter alone, so the old value
// stays, while "" has to type something to replace that value.
void Field(const std::string& value) {
  if (value != kKeep) harness::Text(value.empty() ? " " : value);  // a blank trims to empty
  harness::Keys({kEnter});
}

// The keys of one pass through the whole-listing form and its accept prompt.
void Form(const Ident& id, const std::string& description = kKeep) {
  // The order of the pointers is the order in which the form asks for its fields; a swapped pair
  // would type a number into a variety.
  for (const std::string* f :
       {&id.type, &id.number, &id.variety, &id.altType, &id.altNumber, &id.altVariety}) {
    Field(*f);
  }
  Field(kKeep);  // denomination
  Field(kKeep);  // issue date
  Field(description);
  // Nine fields are done by now, six of identification and three more; these twelve bring the form
  // to its 21.
  for (int i = 10; i <= 21; ++i) Field(kKeep);
  harness::Keys({kEnter});  // accept
}

// The keys of EnterCatalogKey.
void Lookup(const std::string& type, const std::string& number, const std::string& variety) {
  // No accept key follows, because the search starts once the variety is entered. The next
  // scripted key therefore goes to the listing found or to the not-found pause.
  Field(type);
  Field(number);
  Field(variety);
}

// Gives each test an open, empty catalog, a way to seed it without going through the screens, and
// readers that look at the files on disk rather than at the open handles. A change that stayed in
// memory would thus fail the checks.
class ListingActions : public harness::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    // The entry form starts from the values in this global record, so a listing left by an earlier
    // test would show up in fields that are kept.
    SharedStampRec = StampRec{};
    OpenNewCatalog();
  }

  // Stores a listing directly through the store (types as stored: upper case, 2 wide).
  static std::int32_t Seed(const Ident& id, const std::string& description = "") {
    // An empty variety becomes one blank, the form a variety left empty on the screen takes in the
    // keys, so seeded and typed listings match.
    StampRec r = harness::MakeListing(id.type, id.number, id.variety.empty() ? " " : id.variety,
                                      id.altType, id.altNumber,
                                      id.altVariety.empty() ? " " : id.altVariety, description);
    std::int32_t recNo = harness::StoreListing(r);
    // Without the flush, a disk state taken right after seeding could lack the new listing, and a
    // later comparison would blame the action under test.
    harness::FlushCatalog();
    return recNo;
  }

  std::string DiskBytes(const char* ext) const { return FileBytes(std::string("StampFil.") + ext); }

  // The catalog as the files on disk hold it, read while the catalog stays open.
  std::string DiskState() const { return DiskBytes("DAT") + DiskBytes("IN1") + DiskBytes("IN2"); }

  // Reads a four-byte number at a byte offset of the data file. A file too short to hold it gives
  // 0 rather than a read past the end.
  std::int32_t DiskWord(std::size_t offset) const {
    std::string dat = DiskBytes("DAT");
    std::int32_t v = 0;
    if (dat.size() >= offset + 4) std::memcpy(&v, dat.data() + offset, 4);  // little-endian host
    return v;
  }
  // The data file opens with the head of the chain of free records, -1 when there is none, and
  // then the number of records on it.
  std::int32_t DiskFirstFree() const { return DiskWord(0); }
  std::int32_t DiskFreeCount() const { return DiskWord(4); }
  // Counts record 0 too, which holds the file's own header, so three listings give 4.
  std::size_t DiskRecordCount() const { return DiskBytes("DAT").size() / kStampRecSize; }

  StampRec DiskListing(std::int32_t recNo) const {
    std::string dat = DiskBytes("DAT");
    StampRec r;
    // Listings are numbered from 1 because record 0 is the header, so record n starts at n *
    // kStampRecSize.
    std::size_t at = static_cast<std::size_t>(recNo) * kStampRecSize;
    EXPECT_LE(at + kStampRecSize, dat.size()) << "record " << recNo << " is not on disk";
    // EXPECT_LE does not stop the function, so the range is tested again here; a missing record
    // fails the test and comes back as a default one instead of being read out of bounds.
    if (at + kStampRecSize <= dat.size()) {
      UnpackStampRec(reinterpret_cast<const std::uint8_t*>(dat.data() + at), r);
    }
    return r;
  }

  // Every entry of the index file on disk in key order, read from a copy of the file.
  std::vector<Entry> DiskKeys(const char* ext) const {
    // Walking a copy leaves the position and pages of the open index alone. Overwriting is needed
    // because one test may read the same index several times.
    std::filesystem::copy_file(HostFile(std::string("StampFil.") + ext),
                               HostFile(std::string("COPY.") + ext),
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<Entry> entries;
    store::IndexFile copy;
    store::OpenIndex(copy, platform::CountedString<66>(std::string("C:\\COPY.") + ext), 5, 0);
    EXPECT_TRUE(store::StoreOk);
    // StoreOk is a global that tells how the last store call went, so it has to be looked at
    // before the next call.
    if (!store::StoreOk) return entries;
    std::int32_t ref = 0;
    CatalogKey key;
    // The walk starts before the first key of the newly opened copy. NextKey fills ref with the
    // record number, and its failure after the last key is what ends the loop.
    for (;;) {
      store::NextKey(copy, ref, key);
      if (!store::StoreOk) break;
      entries.emplace_back(key.Str(), ref);
    }
    store::CloseIndex(copy);
    return entries;
  }
};

// --- Add ----------------------------------------------------------------------

TEST_F(ListingActions, AddStoresListingsUnderBothKeysAndCommitsThem) {
  // After a listing is accepted, Pg Dn asks for another new one and Enter ends the action, so this
  // script makes three listings in one call.
  Form({"sc", "100", "", "mi", "7", "a"}, "First");
  harness::Keys({kPgDn});
  Form({"sc", "9", "b", "mi", "12", ""}, "Second");
  harness::Keys({kPgDn});
  Form({"y", "100", "", "zz", "1", ""}, "Third");
  harness::Keys({kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(AddListing));
  EXPECT_EQ(0u, harness::KeysLeft());
  EXPECT_TRUE(app::ProgramState.NewEntryMode);

  EXPECT_EQ("Add Stamp Listing", Row(5, 32, 17));
  EXPECT_EQ(" or    Pg Dn  for the Next New Entry", Row(23, 10, 36));

  // The header record and three listings.
  EXPECT_EQ(4u, DiskRecordCount());
  EXPECT_EQ("First", DiskListing(1).Description.View());
  EXPECT_EQ("Second", DiskListing(2).Description.View());
  StampRec third = DiskListing(3);
  EXPECT_EQ("Third", third.Description.View());
  // The type was typed as "y": it is stored in upper case and padded to two characters.
  EXPECT_EQ("Y ", third.CatType.View());
  EXPECT_EQ(0u, third.RecStatus);
  // The expected order is key order and not order of entry: number 9 comes before 100 although it
  // was added second.
  EXPECT_EQ((std::vector<Entry>{KeyEntry("SC", "9", "b", 2), KeyEntry("SC", "100", " ", 1),
                                KeyEntry("Y ", "100", " ", 3)}),
            DiskKeys("IN1"));
  EXPECT_EQ((std::vector<Entry>{KeyEntry("MI", "7", "a", 1), KeyEntry("MI", "12", " ", 2),
                                KeyEntry("ZZ", "1", " ", 3)}),
            DiskKeys("IN2"));
  EXPECT_EQ(-1, DiskFirstFree());
}

TEST_F(ListingActions, PgDnOpensTheFormWithTheListingJustStored) {
  Form({"sc", "100", "", "mi", "7", "a"}, "First");
  harness::Keys({kPgDn});
  // The script stops at the first field of the second form, so the screen shows what that form
  // starts with before anything is typed.
  EXPECT_EQ(kHalted, harness::RunUntilHalt(AddListing));
  EXPECT_EQ("SC", Row(7, 25, 2));
  EXPECT_EQ("100       ", Row(7, 46, 10));
  EXPECT_EQ("7         ", Row(8, 46, 10));
  EXPECT_EQ("First", Row(10, 28, 5));
  EXPECT_EQ("Enter Catalog Type of New Listing", Row(23, 10, 33));
  // Row 22 must be blank again; whatever the end of the first pass wrote there would otherwise
  // stand under the new form.
  EXPECT_EQ(Blanks(71), Row(22, 10, 71));
}

TEST_F(ListingActions, TakenKeysAreRefusedWithTheIdentificationThatClashes) {
  Seed({"SC", "100", "", "MI", "200", ""});
  Seed({"SC", "1234567890", "a", "MI", "7", ""});
  struct Case {
    Ident typed;
    // The identification expected on the duplicate screen: two characters of type, then the number
    // without padding, then the variety, which is a blank when empty.
    std::string shown;
  };
  // The cases clash on the primary key, on the alternate key and on both at once, and the last one
  // has a number that fills its ten characters, leaving no gap before the variety.
  const Case cases[] = {
      {{"sc", "100", "", "mi", "999", ""}, "SC100 "},
      {{"sc", "101", "", "mi", "200", ""}, "MI200 "},
      {{"sc", "100", "", "mi", "200", ""}, "SC100 "},  // both taken: the primary one
      {{"sc", "1234567890", "a", "mi", "8", ""}, "SC1234567890a"},
  };
  // Taken once before the loop: since a refusal changes nothing, the same bytes must hold after
  // each case.
  const std::string before = DiskState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    harness::InstallScript();
    Form(c.typed);
    harness::Keys({"x"});  // the duplicate screen's key
    EXPECT_EQ(kReturned, harness::RunUntilHalt(AddListing));
    EXPECT_EQ(0u, harness::KeysLeft());
    EXPECT_EQ("Duplicate Listing", Row(6, 32, 17));
    EXPECT_EQ(kStyle2, Attr(6, 32));
    // The label is 16 characters long and two blanks are checked after the identification, hence
    // 18 plus its length.
    EXPECT_EQ("Duplicate Name  " + c.shown + Blanks(2), Row(11, 10, 18 + c.shown.size()));
    EXPECT_EQ(kStyle0, Attr(11, 10));
    EXPECT_EQ("Record will not be added " + c.shown, Row(13, 10, 25 + c.shown.size()));
    EXPECT_EQ(kStyle2, Attr(13, 10));
    // Comparing whole files also shows that no record was taken for the refused listing and that
    // neither index kept a half-made entry.
    EXPECT_EQ(before, DiskState());
  }
}

TEST_F(ListingActions, EmptyNumbersEnterNoIndexAndClashWithNothing) {
  // Record 1 is stored although it has no primary number; it can be reached through the alternate
  // index alone.
  Form({"a", "", "", "mi", "5", ""}, "No primary");
  harness::Keys({kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(AddListing));
  EXPECT_EQ(std::vector<Entry>{}, DiskKeys("IN1"));
  EXPECT_EQ((std::vector<Entry>{KeyEntry("MI", "5", " ", 1)}), DiskKeys("IN2"));

  // "C12" has the key value of an empty number; another listing's empty number must not
  // be taken for it.
  Seed({"A ", "C12", "", "MI", "C12", ""});
  harness::InstallScript();
  Form({"a", "6", "", "mi", "", ""}, "No alternate");
  harness::Keys({kPgDn});
  Form({"a", "", "", "mi", "", ""}, "Neither");
  harness::Keys({kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(AddListing));
  EXPECT_EQ(0u, harness::KeysLeft());
  // The header and records 1 to 4: one from the first run, one seeded and two from this run.
  // UsedRecords, further down, leaves the header out and gives 4.
  EXPECT_EQ(5u, DiskRecordCount());
  EXPECT_EQ("Neither", DiskListing(4).Description.View());
  EXPECT_EQ((std::vector<Entry>{KeyEntry("A ", "6", " ", 3), KeyEntry("A ", "C12", " ", 2)}),
            DiskKeys("IN1"));
  EXPECT_EQ((std::vector<Entry>{KeyEntry("MI", "5", " ", 1), KeyEntry("MI", "C12", " ", 2)}),
            DiskKeys("IN2"));
  EXPECT_EQ(4, store::UsedRecords(app::DataFile));
}

TEST_F(ListingActions, ModifyRestartsTheFormAndStoresNothingUntilAccepted) {
  const std::string before = DiskState();
  // Everything typed, then "M" at the accept prompt: the script ends in the new pass.
  for (const char* v : {"sc", "100", "", "mi", "7", ""}) Field(v);
  Field(kKeep);
  Field(kKeep);
  Field("Typed once");
  for (int i = 10; i <= 21; ++i) Field(kKeep);
  harness::Text("m");
  harness::Keys({kEnter});
  // The halt comes at the first field of the new pass, when the typed values are in the form but
  // must not have reached the disk.
  EXPECT_EQ(kHalted, harness::RunUntilHalt(AddListing));
  EXPECT_EQ(before, DiskState());
  EXPECT_EQ("Enter Catalog Type of New Listing", Row(23, 10, 33));
  EXPECT_EQ("SC", Row(7, 25, 2));
  EXPECT_EQ("Typed once", Row(10, 28, 10));

  // The second pass keeps every field and accepts.
  harness::InstallScript();
  // The run just cut short left its values in the shared record. They are wiped so that what is
  // stored in the end comes from the first pass of this run.
  SharedStampRec = StampRec{};
  for (const char* v : {"sc", "100", "", "mi", "7", ""}) Field(v);
  Field(kKeep);
  Field(kKeep);
  Field("Typed once");
  for (int i = 10; i <= 21; ++i) Field(kKeep);
  harness::Text("M");
  harness::Keys({kEnter});
  // Nothing is typed in this pass, so the stored listing proves that M carries the entered values
  // over.
  Form({kKeep, kKeep, kKeep, kKeep, kKeep, kKeep});
  harness::Keys({kEnter});
  EXPECT_EQ(kReturned, harness::RunUntilHalt(AddListing));
  EXPECT_EQ(0u, harness::KeysLeft());
  EXPECT_EQ("Typed once", DiskListing(1).Description.View());
  EXPECT_EQ((std::vector<Entry>{KeyEntry("SC", "100", " ", 1)}), DiskKeys("IN1"));
}

// --- View ---------------------------------------------------------------------

class ViewAndPaging : public ListingActions {
 protected:
  // The records are numbered 1 to 7 in the order stored. By primary key they read A9, A10, A10b,
  // A50, A123A, A200, B1; by alternate number 1 to 6 they read A200, A123A, B1, A10, A9, A10b.
  void SetUp() override {
    ListingActions::SetUp();
    // Stored out of order; an empty alternate number keeps A 50 out of the alternate index.
    Seed({"A ", "200", "", "MI", "1", ""}, "A200");
    Seed({"A ", "9", "", "MI", "5", ""}, "A9");
    Seed({"B ", "1", "", "MI", "3", ""}, "B1");
    Seed({"A ", "123A", "", "MI", "2", ""}, "A123A");
    Seed({"A ", "10", "", "MI", "4", ""}, "A10");
    Seed({"A ", "50", "", "MI", "", ""}, "A50");
    Seed({"A ", "10", "b", "MI", "6", ""}, "A10b");
  }
};

TEST_F(ViewAndPaging, LookupFindsOnlyTheExactKey) {
  struct Case {
    std::string type, number, variety;
    std::string found;  // description of the listing shown; "" when none is found
  };
  // Type may be typed in either case, but variety is compared as typed: "b" finds A10b and "B"
  // finds nothing. The other misses differ from a stored listing in type or number.
  const Case cases[] = {
      {"a", "10", "", "A10"},     {"A", "10", "b", "A10b"},  {"a", "10", "B", ""},
      {"a", "123A", "", "A123A"}, {"a", "122", "", "A123A"},  // same key value
      {"b", "10", "", ""},        {"a", "11", "", ""},       {"ab", "10", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + "/" + c.number + "/" + c.variety);
    harness::InstallScript();
    Lookup(c.type, c.number, c.variety);
    // One Enter serves both outcomes, so found and not-found cases can share a script.
    harness::Keys({kEnter});  // leaves the listing, or ends the not-found pause
    EXPECT_EQ(kReturned, harness::RunUntilHalt(ViewListing));
    EXPECT_EQ(0u, harness::KeysLeft());
    EXPECT_EQ("Display Stamp Listing", Row(5, 30, 21));
    if (c.found.empty()) {
      EXPECT_EQ("Entry Not Found in Database", Row(14, 10, 27));
      EXPECT_EQ(kStyle2, Attr(14, 10));
    } else {
      // The description cell is compared at its full width of 30, so text left from a longer value
      // would show.
      EXPECT_EQ(c.found + Blanks(30 - static_cast<int>(c.found.size())), Row(10, 28, 30));
      EXPECT_EQ("Pg Up for Previous or Pg Dn for Next", Row(23, 10, 36));
    }
  }
}

TEST_F(ViewAndPaging, PagingFollowsKeyOrderInEitherCatalog) {
  struct Case {
    bool alternate;
    std::string type, number;  // the identification looked up, variety empty
    // Keys pressed after the lookup; shown is the description of the listing on the screen after
    // the last of them.
    std::vector<std::string> pages;
    std::string shown;
  };
  // Numbers order by value first, so 50 comes before 123A and 200. In the alternate catalog A50
  // has no entry, so going on from MI 3 leads to A10 at MI 4 with nothing in between.
  const Case cases[] = {
      {false, "a", "9", {}, "A9"},
      {false, "a", "9", {kPgDn}, "A10"},
      {false, "a", "9", {kPgDn, kPgDn}, "A10b"},
      {false, "a", "9", {kPgDn, kPgDn, kPgDn}, "A50"},
      {false, "a", "9", {kPgDn, kPgDn, kPgDn, kPgDn}, "A123A"},
      {false, "a", "9", {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn}, "A200"},
      {false, "a", "200", {kPgDn}, "B1"},
      {false, "b", "1", {kPgUp, kPgUp}, "A123A"},
      {true, "mi", "1", {}, "A200"},
      {true, "mi", "1", {kPgDn}, "A123A"},
      {true, "mi", "3", {kPgDn}, "A10"},
      {true, "mi", "4", {kPgDn}, "A9"},
      {true, "mi", "5", {kPgDn}, "A10b"},
      {true, "mi", "6", {kPgUp, kPgUp, kPgUp}, "B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + (c.alternate ? " alternate" : " primary"));
    harness::InstallScript();
    app::ProgramState.AlternateMode = c.alternate;
    Lookup(c.type, c.number, "");
    for (const std::string& k : c.pages) harness::Keys({k});
    // The script ends on the last page reached and the listing stays on the screen; an action that
    // returned early would give kReturned.
    EXPECT_EQ(kHalted, harness::RunUntilHalt(ViewListing));
    EXPECT_EQ(c.shown + Blanks(30 - static_cast<int>(c.shown.size())), Row(10, 28, 30));
    EXPECT_EQ(c.alternate ? "ALTERNATE CATALOG LISTING" : Blanks(25), Row(1, 28, 25));
  }
}

TEST_F(ViewAndPaging, PagingOffEitherEndReturnsToTheMenu) {
  struct Case {
    bool alternate;
    std::string type, number;
    std::string page;
  };
  // The first and the last listing of each catalog, paged outwards.
  const Case cases[] = {
      {false, "a", "9", kPgUp},
      {false, "b", "1", kPgDn},
      {true, "mi", "1", kPgUp},
      {true, "mi", "6", kPgDn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + c.number);
    harness::InstallScript();
    app::ProgramState.AlternateMode = c.alternate;
    Lookup(c.type, c.number, "");
    harness::Keys({c.page});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(ViewListing));
    EXPECT_EQ(0u, harness::KeysLeft());
  }
}

TEST_F(ListingActions, ViewScreenLayout) {
  StampRec r = harness::SampleListing();
  // A zero among the filled fields, so that the stored screen also covers how an inventory of 0 is
  // drawn.
  r.FDCInv = 0;
  std::int32_t recNo = harness::AddListingRecord(r);
  // The lookup goes through the primary catalog, so an alternate entry is not needed.
  harness::AddPrimaryKey(r, recNo);

  Lookup("sc", "1234", "a");
  EXPECT_EQ(kHalted, harness::RunUntilHalt(ViewListing));
  EXPECT_TRUE(harness::MatchesGolden("catalog/golden/view_listing.txt"));
}

// --- Update -------------------------------------------------------------------

TEST_F(ListingActions, UpdateRangesChangeOnlyTheirFields) {
  // barKey picks the range on the selection bar, fields are what is typed into that range, and
  // expect makes the same change to a copy of the stored listing.
  struct Case {
    std::string barKey;
    std::vector<std::string> fields;
    std::function<void(StampRec&)> expect;
  };
  // One entry for each of the 21 fields of the form; index 8 is the ninth, the description.
  std::vector<std::string> wholeListing(21, kKeep);
  wholeListing[8] = "New description";
  // Enter takes the item highlighted first, Listings, just as its letter does. Letters are given
  // in both cases because the bar accepts either.
  const Case cases[] = {
      {kEnter, wholeListing, [](StampRec& r) { r.Description = "New description"; }},
      {"l", wholeListing, [](StampRec& r) { r.Description = "New description"; }},
      {"v",
       {"1", "2.5", "3", "4"},
       [](StampRec& r) {
         r.MintValue = platform::MakeReal6(1);
         r.UsedValue = platform::MakeReal6(2.5);
         r.PBLPValue = platform::MakeReal6(3);
         r.FDCValue = platform::MakeReal6(4);
       }},
      {"I",
       {"5", "6", "7", "8"},
       [](StampRec& r) {
         r.MintInv = 5;
         r.UsedInv = 6;
         r.PBLPInv = 7;
         r.FDCInv = 8;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barKey);
    std::int32_t recNo = Seed({"A ", "10", "", "MI", "4", ""}, "Old description");
    // Starting from the listing as stored means that the fields a range does not own must come
    // back exactly as they were.
    StampRec expected = DiskListing(recNo);
    c.expect(expected);
    harness::InstallScript();
    Lookup("a", "10", "");
    harness::Keys({c.barKey});
    for (const std::string& f : c.fields) Field(f);
    harness::Keys({kEnter, kEnter});  // accept, then leave
    EXPECT_EQ(kReturned, harness::RunUntilHalt(UpdateListing));
    EXPECT_EQ(0u, harness::KeysLeft());
    std::uint8_t want[kStampRecSize], got[kStampRecSize];
    PackStampRec(expected, want);
    PackStampRec(DiskListing(recNo), got);
    // Comparing packed records covers all the stored bytes, so a change to a field this test does
    // not name is caught as well.
    EXPECT_EQ(0, std::memcmp(want, got, kStampRecSize));
    // Take the listing out again so that the next case can store it afresh.
    CatalogKey k1 = MakeCatalogKey("A ", "10", " "), k2 = MakeCatalogKey("MI", "4", " ");
    std::int32_t ref = recNo;
    // Only the keys go; the data record stays in use. The next Seed therefore gets another record
    // number, which is why recNo is taken anew in each case.
    store::DeleteKey(app::PrimaryIndex, ref, k1);
    store::DeleteKey(app::AlternateIndex, ref, k2);
  }
}

TEST_F(ListingActions, UpdateBarQuitAndEscChangeNothing) {
  Seed({"A ", "10", "", "MI", "4", ""}, "Kept");
  const std::string before = DiskState();
  // Left from the first item goes round to Quit, where Enter takes it. Three steps right also end
  // on Quit, and Esc leaves from there.
  for (std::vector<std::string> bar : {std::vector<std::string>{kEsc},
                                       {"q"},
                                       {"Q"},
                                       {harness::kLeft, kEnter},
                                       {harness::kRight, harness::kRight, harness::kRight, kEsc}}) {
    harness::InstallScript();
    Lookup("a", "10", "");
    for (const std::string& k : bar) harness::Keys({k});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(UpdateListing));
    EXPECT_EQ(0u, harness::KeysLeft());
    // Esc is reported through this flag, and one left set would be seen by whatever runs next, so
    // it must be clear on return.
    EXPECT_FALSE(app::ProgramState.EscapePressed);
    EXPECT_EQ(before, DiskState());
  }
}

TEST_F(ListingActions, UpdateBarLayout) {
  Seed({"A ", "10", "", "MI", "4", ""});
  Lookup("a", "10", "");
  EXPECT_EQ(kHalted, harness::RunUntilHalt(UpdateListing));
  EXPECT_EQ("Update Stamp Listing", Row(5, 30, 20));
  EXPECT_EQ("Select:   Listings   Values   Inventory   Quit", Row(22, 5, 46));
  // "Select:" and three blanks take ten columns from column 5, so the first item begins at 15.
  EXPECT_EQ(kStyle1, Attr(22, 15));  // Listings highlighted first
  EXPECT_EQ("Update Entire Listings", Row(23, 15, 22));
}

TEST_F(ListingActions, ChangedIdentificationsMoveTheKeysInBothIndexes) {
  struct Case {
    const char* name;
    bool alternate;
    std::string lookupType, lookupNumber;  // in the active catalog, variety empty
    Ident typed;
    // The full contents of both indexes after the update, in key order. A number that was emptied
    // loses its entry, but the C12 entry of record 3, which has the same key value, must stay.
    std::vector<Entry> primary, alternateKeys;
  };
  // Record 1 is the listing updated; record 3 carries "C12", whose key is that of an empty
  // number, in both catalogs.
  const Case cases[] = {
      {"both numbers",
       false,
       "a",
       "10",
       {kKeep, "15", kKeep, kKeep, "40", kKeep},
       {KeyEntry("A ", "15", " ", 1), KeyEntry("A ", "20", " ", 2), KeyEntry("A ", "C12", " ", 3)},
       {KeyEntry("MI", "8", " ", 2), KeyEntry("MI", "40", " ", 1), KeyEntry("MI", "C12", " ", 3)}},
      {"primary type through the alternate catalog",
       true,
       "mi",
       "4",
       {"b", kKeep, "x", kKeep, kKeep, kKeep},
       {KeyEntry("A ", "20", " ", 2), KeyEntry("A ", "C12", " ", 3), KeyEntry("B ", "10", "x", 1)},
       {KeyEntry("MI", "4", " ", 1), KeyEntry("MI", "8", " ", 2), KeyEntry("MI", "C12", " ", 3)}},
      {"alternate number emptied",
       false,
       "a",
       "10",
       {kKeep, kKeep, kKeep, kKeep, "", kKeep},
       {KeyEntry("A ", "10", " ", 1), KeyEntry("A ", "20", " ", 2), KeyEntry("A ", "C12", " ", 3)},
       {KeyEntry("MI", "8", " ", 2), KeyEntry("MI", "C12", " ", 3)}},
      {"active number emptied",
       false,
       "a",
       "10",
       {kKeep, "", kKeep, kKeep, kKeep, kKeep},
       {KeyEntry("A ", "20", " ", 2), KeyEntry("A ", "C12", " ", 3)},
       {KeyEntry("MI", "4", " ", 1), KeyEntry("MI", "8", " ", 2), KeyEntry("MI", "C12", " ", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected entries name records 1 to 3, so each case needs a catalog built from nothing.
    // Calling TearDown and SetUp in pairs leaves one set-up open at the end, which the framework's
    // own TearDown closes.
    TearDown();
    std::filesystem::remove(HostFile("StampFil.DAT"));
    SetUp();
    Seed({"A ", "10", "", "MI", "4", ""});
    Seed({"A ", "20", "", "MI", "8", ""});
    Seed({"A ", "C12", "", "MI", "C12", ""});
    app::ProgramState.AlternateMode = c.alternate;
    Lookup(c.lookupType, c.lookupNumber, "");
    harness::Keys({kEnter});  // the whole listing
    Form(c.typed);
    harness::Keys({kPgDn});  // leaves after an emptied active number; pages on otherwise
    harness::Keys({kEnter});
    // The result is checked just for the emptied number; in the other cases Pg Dn moves on and the
    // run ends wherever the spare keys take it.
    int halt = harness::RunUntilHalt(UpdateListing);
    EXPECT_EQ(c.primary, DiskKeys("IN1"));
    EXPECT_EQ(c.alternateKeys, DiskKeys("IN2"));
    if (std::string(c.name) == "active number emptied") {
      EXPECT_EQ(kReturned, halt);
      // With no key left in the active catalog there is no place to page from, so Pg Dn merely
      // ends the action and the Enter stays unread.
      EXPECT_EQ(1u, harness::KeysLeft());
      // The listing itself is still stored, with an empty number, though the primary index no
      // longer leads to it.
      EXPECT_EQ("", DiskListing(1).CatNumber.View());
    }
  }
}

TEST_F(ListingActions, IdentificationOfAnotherListingIsRefused) {
  struct Case {
    bool alternate;
    Ident typed;
    std::string shown;
  };
  // Both numbers are tried from both catalogs, since a clash must be found whichever index the
  // listing was looked up through. "A 20 " is type A padded to two characters, number 20 and an
  // empty variety.
  const Case cases[] = {
      {false, {kKeep, "20", kKeep, kKeep, kKeep, kKeep}, "A 20 "},
      {false, {kKeep, kKeep, kKeep, kKeep, "8", kKeep}, "MI8 "},
      {true, {kKeep, kKeep, kKeep, kKeep, "8", kKeep}, "MI8 "},
      {true, {kKeep, "20", kKeep, kKeep, kKeep, kKeep}, "A 20 "},
  };
  Seed({"A ", "10", "", "MI", "4", ""}, "Updated one");
  Seed({"A ", "20", "", "MI", "8", ""}, "Other one");
  const std::string before = DiskState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + (c.alternate ? " alternate" : " primary"));
    harness::InstallScript();
    app::ProgramState.AlternateMode = c.alternate;
    if (c.alternate) {
      Lookup("mi", "4", "");
    } else {
      Lookup("a", "10", "");
    }
    harness::Keys({kEnter});
    // The description is changed as well: if the record were written before the keys are checked,
    // the disk comparison below would show it.
    Form(c.typed, "Changed");
    harness::Keys({"x"});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(UpdateListing));
    EXPECT_EQ(0u, harness::KeysLeft());
    EXPECT_EQ("Duplicate Name  " + c.shown, Row(11, 10, 16 + c.shown.size()));
    EXPECT_EQ("Record will not be added " + c.shown, Row(13, 10, 25 + c.shown.size()));
    EXPECT_EQ(before, DiskState());
  }
}

TEST_F(ListingActions, PagingGoesOnFromWhereTheUpdatedListingNowStands) {
  Seed({"A ", "9", "", "MI", "1", ""}, "A9");
  Seed({"A ", "10", "", "MI", "2", ""}, "A10");
  Seed({"A ", "200", "", "MI", "3", ""}, "A200");
  Seed({"A ", "300", "", "MI", "4", ""}, "A300");
  struct Case {
    std::string page;
    std::string shown;
  };
  // A9 becomes A150, which lies between A10 and A200. Going on from its old place, Pg Dn would
  // show A10 instead of A200.
  for (const Case& c : {Case{kPgDn, "A200"}, Case{kPgUp, "A10"}}) {
    SCOPED_TRACE(c.shown);
    harness::InstallScript();
    Lookup("a", "9", "");
    harness::Keys({kEnter});
    Form({kKeep, "150", kKeep, kKeep, kKeep, kKeep});
    harness::Keys({c.page});
    EXPECT_EQ(kHalted, harness::RunUntilHalt(UpdateListing));
    EXPECT_EQ(c.shown + Blanks(30 - static_cast<int>(c.shown.size())), Row(10, 28, 30));
    // Paging during an update goes straight to the form of the next listing, without the selection
    // bar.
    EXPECT_EQ("Enter Catalog Type of Updated Listing", Row(23, 10, 37));
    // Put the listing back where it was for the next case.
    harness::InstallScript();
    // The run above ended inside the form of a neighbour and stored nothing there, so moving 150
    // back to 9 is enough to restore the catalog.
    Lookup("a", "150", "");
    harness::Keys({kEnter});
    Form({kKeep, "9", kKeep, kKeep, kKeep, kKeep});
    harness::Keys({kEnter});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(UpdateListing));
  }
  // After four moves each listing has one entry with its old record number; a move that forgot to
  // delete the old key would leave a fifth.
  EXPECT_EQ((std::vector<Entry>{KeyEntry("A ", "9", " ", 1), KeyEntry("A ", "10", " ", 2),
                                KeyEntry("A ", "200", " ", 3), KeyEntry("A ", "300", " ", 4)}),
            DiskKeys("IN1"));
}

TEST_F(ListingActions, IndexesStayTrueThroughManyUpdatesAndDeletes) {
  // A model kept beside the catalog: the numbers each living listing should have now. The indexes
  // are compared with it at the end.
  struct Listing {
    std::int32_t recNo;
    std::string primary, alternate;
  };
  std::vector<Listing> alive;
  for (int i = 1; i <= 300; ++i) {
    std::string p = std::to_string(i), a = std::to_string(1000 + i);
    alive.push_back({Seed({"A ", p, "", "MI", a, ""}), p, a});
  }
  // A fixed seed gives the same choices on each run, so a failure at some step can be repeated.
  std::mt19937 rng(20261222);
  // New numbers start above the seeded ones, which reach 300 and 1300, so no update can be refused
  // as a duplicate.
  int fresh = 5000;
  for (int step = 0; step < 120; ++step) {
    std::size_t pick = rng() % alive.size();
    // This reference is not valid after the erase below, so the delete branch reads it for the
    // lookup and then uses the index instead.
    Listing& l = alive[pick];
    harness::InstallScript();
    Lookup("a", l.primary, "");
    // Even steps update and odd steps delete, 60 of each in 120 steps.
    if (step % 2 == 0) {
      std::string p = std::to_string(fresh++);
      // Every fourth update, at steps 0, 8, 16 and so on, empties the alternate number. Such a
      // listing may be picked again later and get a new one, so entries both leave and enter that
      // index.
      std::string a = step % 8 == 0 ? "" : std::to_string(fresh++);
      harness::Keys({kEnter});
      Form({kKeep, p, kKeep, kKeep, a, kKeep});
      harness::Keys({kEnter});
      ASSERT_EQ(kReturned, harness::RunUntilHalt(UpdateListing)) << step;
      l.primary = p;
      l.alternate = a;
    } else {
      harness::Keys({"D", kEnter});
      ASSERT_EQ(kReturned, harness::RunUntilHalt(DeleteListing)) << step;
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(pick));
    }
  }
  std::vector<Entry> primary, alternate;
  for (const Listing& l : alive) {
    primary.push_back(KeyEntry("A ", l.primary, " ", l.recNo));
    if (!l.alternate.empty()) alternate.push_back(KeyEntry("MI", l.alternate, " ", l.recNo));
  }
  // Pairs sort by key bytes first, the order in which the index is walked.
  std::sort(primary.begin(), primary.end());
  std::sort(alternate.begin(), alternate.end());
  EXPECT_EQ(primary, DiskKeys("IN1"));
  EXPECT_EQ(alternate, DiskKeys("IN2"));
  for (const store::IndexFile* x : {&app::PrimaryIndex, &app::AlternateIndex}) {
    store::TreeReport report = store::CheckIndexTree(*x);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(report.Problems.empty()) << report.Problems.front();
    // Two levels show that the entries are spread over pages below a root; a tree of one page
    // would leave page splits and merges untested.
    EXPECT_EQ(2, report.Height);
  }
  // 300 seeded less 60 deleted.
  EXPECT_EQ(240, store::UsedRecords(app::DataFile));
}

// --- Delete -------------------------------------------------------------------

TEST_F(ListingActions, DeleteRemovesBothKeysAndFreesTheRecordForReuse) {
  Seed({"A ", "1", "", "MI", "1", ""}, "One");
  Seed({"A ", "2", "", "MI", "2", ""}, "Two");
  Seed({"A ", "3", "", "MI", "3", ""}, "Three");
  struct Case {
    bool alternate;
    std::string type, number, answer;
    std::int32_t recNo;
  };
  // The answer is accepted in either case, and the second deletion goes through the alternate
  // catalog; both must take the keys out of both indexes.
  const Case cases[] = {{false, "a", "1", "D", 1}, {true, "mi", "2", "d", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    harness::InstallScript();
    app::ProgramState.AlternateMode = c.alternate;
    Lookup(c.type, c.number, "");
    harness::Text(c.answer);
    harness::Keys({kEnter});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(DeleteListing));
    EXPECT_EQ(0u, harness::KeysLeft());
    // A freed record goes to the head of the free chain: first 1, then 2 with 1 behind it.
    EXPECT_EQ(c.recNo, DiskFirstFree());
  }
  EXPECT_EQ(2, DiskFreeCount());
  EXPECT_EQ((std::vector<Entry>{KeyEntry("A ", "3", " ", 3)}), DiskKeys("IN1"));
  EXPECT_EQ((std::vector<Entry>{KeyEntry("MI", "3", " ", 3)}), DiskKeys("IN2"));
  EXPECT_EQ(1, store::UsedRecords(app::DataFile));

  // The record freed last is the first reused.
  app::ProgramState.AlternateMode = false;
  harness::InstallScript();
  Form({"a", "4", "", "mi", "4", ""}, "Four");
  harness::Keys({kEnter});
  EXPECT_EQ(kReturned, harness::RunUntilHalt(AddListing));
  EXPECT_EQ("Four", DiskListing(2).Description.View());
  // Adding a listing took record 2 off the head, so the chain starts at 1 again.
  EXPECT_EQ(1, DiskFirstFree());
  EXPECT_EQ((std::vector<Entry>{KeyEntry("A ", "3", " ", 3), KeyEntry("A ", "4", " ", 2)}),
            DiskKeys("IN1"));
}

TEST_F(ListingActions, DeleteAsksAndAnyOtherAnswerKeepsTheListing) {
  Seed({"A ", "1", "", "MI", "1", ""}, "One");
  const std::string before = DiskState();
  Lookup("a", "1", "");
  // The script stops at the question, which leaves the prompt on the screen for the checks that
  // follow.
  EXPECT_EQ(kHalted, harness::RunUntilHalt(DeleteListing));
  EXPECT_EQ("Delete Stamp Listing", Row(5, 30, 20));
  EXPECT_EQ("One", Row(10, 28, 3));
  EXPECT_EQ("Press ENTER to Continue; D to Delete Record", Row(23, 10, 43));
  EXPECT_EQ(kStyle0, Attr(23, 10));
  // The prompt starts at column 10, so ENTER covers columns 16 to 20, the blank after it is 21,
  // and the D falls on 35.
  EXPECT_EQ(kStyle2, Attr(23, 16));
  EXPECT_EQ(kStyle2, Attr(23, 20));
  EXPECT_EQ(kStyle0, Attr(23, 21));
  EXPECT_EQ(kStyle2, Attr(23, 35));
  EXPECT_EQ(kStyle1, Attr(23, 55));  // the answer field

  // Esc ends the question by itself; a typed letter needs Enter after it. Even "y" keeps the
  // listing, since D is the one letter that deletes.
  for (std::vector<std::string> answer :
       {std::vector<std::string>{kEnter}, {kEsc}, {"x", kEnter}, {"y", kEnter}}) {
    harness::InstallScript();
    Lookup("a", "1", "");
    for (const std::string& k : answer) harness::Keys({k});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(DeleteListing));
    EXPECT_EQ(0u, harness::KeysLeft());
    EXPECT_EQ(before, DiskState());
  }
}

TEST_F(ListingActions, DeletingAnEmptyNumberLeavesTheEntryOfAnotherListing) {
  // C12 has the key value of an empty number. Records 1 and 4 carry it as a real number, while
  // record 2 lacks its alternate number and record 3 its primary one.
  Seed({"A ", "1", "", "MI", "C12", ""}, "Carries C12");
  Seed({"A ", "2", "", "MI", "", ""}, "No alternate");
  Seed({"A ", "", "", "MI", "3", ""}, "No primary");
  Seed({"A ", "C12", "", "MI", "4", ""}, "Primary C12");
  Lookup("a", "2", "");
  // Record 2 has no alternate entry; deleting by key value alone would take out MI C12 of record
  // 1.
  harness::Keys({"D", kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(DeleteListing));
  harness::InstallScript();
  // Record 3 has no primary number, so the alternate catalog is the way to reach it. This is the
  // same test the other way round, with A C12 of record 4 at stake.
  app::ProgramState.AlternateMode = true;
  Lookup("mi", "3", "");
  harness::Keys({"D", kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(DeleteListing));
  EXPECT_EQ((std::vector<Entry>{KeyEntry("A ", "1", " ", 1), KeyEntry("A ", "C12", " ", 4)}),
            DiskKeys("IN1"));
  EXPECT_EQ((std::vector<Entry>{KeyEntry("MI", "4", " ", 4), KeyEntry("MI", "C12", " ", 1)}),
            DiskKeys("IN2"));
  EXPECT_EQ(2, store::UsedRecords(app::DataFile));
}

TEST_F(ListingActions, UnknownIdentificationIsReportedAndChangesNothing) {
  Seed({"A ", "1", "", "MI", "1", ""});
  const std::string before = DiskState();
  struct Case {
    void (*action)();
    const char* text;
  };
  // The wording differs in its capitals: viewing says "Not Found", updating and deleting say "not
  // found".
  for (Case c : {Case{UpdateListing, "Entry not found in Database"},
                 Case{DeleteListing, "Entry not found in Database"},
                 Case{ViewListing, "Entry Not Found in Database"}}) {
    SCOPED_TRACE(c.text);
    harness::InstallScript();
    Lookup("a", "2", "");
    harness::Keys({"x"});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(c.action));
    EXPECT_EQ(0u, harness::KeysLeft());
    EXPECT_EQ(c.text, Row(14, 10, 27));
    EXPECT_EQ(kStyle2, Attr(14, 10));
    EXPECT_EQ(before, DiskState());
  }
}

// --- Statistics and closed files --------------------------------------------------

TEST_F(ListingActions, StatisticsCountRecordsAndNameTheCatalog) {
  struct Check {
    const char* total;
    const char* used;
  };
  // Runs the statistics screen once and checks its two counts. Each label is 34 characters and
  // each count is right-aligned in six, which makes 40; from column 10 the last digit falls on 49.
  auto statistics = [&](Check expected) {
    harness::InstallScript();
    harness::Keys({"x"});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(ShowStatistics));
    EXPECT_EQ(std::string("The Total Number  of Records  is: ") + expected.total, Row(9, 10, 40));
    EXPECT_EQ(std::string("The Number of Records  in use is: ") + expected.used, Row(10, 10, 40));
    EXPECT_EQ(kStyle2, Attr(9, 49));
    EXPECT_EQ(kStyle0, Attr(10, 43));
  };
  // An empty catalog already has its header record, so the total is 1 while none is in use.
  statistics({"     1", "     0"});
  EXPECT_EQ("Database Statistics", Row(7, 31, 19));
  EXPECT_EQ("The Database Filename  in use is: StampFil", Row(11, 10, 42));
  EXPECT_EQ("The Default  Drive     in use is: C:", Row(12, 10, 36));
  EXPECT_EQ("The Default  Directory in use is: C:\\ ", Row(13, 10, 38));
  EXPECT_EQ("Corvinal Version 2.20", Row(16, 30, 21));
  EXPECT_EQ(kStyle2, Attr(16, 30));

  harness::InstallScript();
  Form({"a", "1", "", "mi", "1", ""});
  harness::Keys({kPgDn});
  Form({"a", "2", "", "mi", "2", ""});
  harness::Keys({kPgDn});
  Form({"a", "3", "", "mi", "3", ""});
  harness::Keys({kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(AddListing));
  harness::InstallScript();
  Lookup("a", "2", "");
  harness::Keys({"D", kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(DeleteListing));
  // Three listings and the header make 4. The deletion lowers the number in use to 2, but the file
  // does not shrink.
  statistics({"     4", "     2"});

  harness::InstallScript();
  Form({"a", "4", "", "mi", "4", ""});
  harness::Keys({kEnter});
  ASSERT_EQ(kReturned, harness::RunUntilHalt(AddListing));
  // The new listing takes the freed record, so the total stays at 4.
  statistics({"     4", "     3"});
}

TEST_F(ListingActions, WithoutOpenFilesActionsReturnAndStatisticsShowTheNames) {
  harness::RunUntilHalt(app::CloseCatalogFiles);
  ASSERT_FALSE(app::ProgramState.FilesOpen);
  for (void (*action)() : {ViewListing, AddListing, UpdateListing, DeleteListing}) {
    harness::InstallScript();
    harness::Keys({"x"});
    EXPECT_EQ(kReturned, harness::RunUntilHalt(action));
    // The key is still there and the screen is blank, so the action returned before drawing or
    // asking for anything.
    EXPECT_EQ(1u, harness::KeysLeft());
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Blanks(80), Row(row));
  }
  harness::InstallScript();
  harness::Keys({"x"});
  EXPECT_EQ(kReturned, harness::RunUntilHalt(ShowStatistics));
  // The counts need an open data file and are left out; the names come from ProgramState and are
  // shown all the same.
  EXPECT_EQ(Blanks(60), Row(9, 10, 60));
  EXPECT_EQ(Blanks(60), Row(10, 10, 60));
  EXPECT_EQ("The Database Filename  in use is: StampFil", Row(11, 10, 42));
  EXPECT_EQ("The Default  Directory in use is: C:\\", Row(13, 10, 37));
  EXPECT_EQ("Corvinal Version 2.20", Row(16, 30, 21));
}

}  // namespace
}  // namespace catalog
