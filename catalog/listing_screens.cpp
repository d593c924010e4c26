/*
 * Draws, fills and edits a stamp listing on the text screen, and asks for the identification that
 * finds one. A single field table drives the full layout: the label, value and edit passes walk it
 * in the same order, and a member pointer in each row leads to the field in SharedStampRec. The
 * type of that pointer selects the text, real or integer routine, so no pass names a field itself.
 * Typed input goes straight into the shared record, even before the user accepts the form, and the
 * identification is normalised before a key is built from it.
 */
#include "catalog/listing_screens.h"

#include <cstdint>
#include <string>
#include <variant>

#include "platform/console.h"
#include "platform/real6.h"
#include "store/program_state.h"
#include "ui/editor.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace catalog {

namespace {

using platform::CountedString;

constexpr int kPromptRow = 23;
constexpr int kPromptCol = 10;
constexpr std::size_t kActionCapacity = 20;

// One field of the full-listing layout. The value stands right behind its label, so one
// table places the labels, the values and the fields of the edit form.
using FieldMember = std::variant<CountedString<1> StampRec::*, CountedString<2> StampRec::*,
                                 CountedString<10> StampRec::*, CountedString<20> StampRec::*,
                                 CountedString<30> StampRec::*, platform::Real6 StampRec::*,
                                 std::int16_t StampRec::*>;

// Which parts of the listing (UpdateRange) a field belongs to, besides the whole listing.
enum FieldGroup { kIdentAndText, kValue, kInventory };

// One row serves drawing, showing and editing, so a change to a label, position or width takes
// effect in all three.
struct ListingField {
  FieldMember member;
  FieldGroup group;
  const char* label;
  int row;
  int col;
  // For texts this must equal the capacity of the member: the editor takes its limit from the
  // member type, while ShowFieldValue pads to this number.
  int width;     // texts: their capacity; numbers: the width they are shown in
  int decimals;  // reals only
  // Begins and ends with a blank because EditField joins it between "Enter" and the action without
  // adding any.
  const char* promptPart;
};

// In the order the edit form walks them.
const ListingField kListingFields[] = {
    {&StampRec::CatType, kIdentAndText, "Catalog Type : ", 7, 10, 2, 0, " Catalog Type of "},
    {&StampRec::CatNumber, kIdentAndText, "Catalog Number : ", 7, 29, 10, 0, " Catalog Number of "},
    {&StampRec::CatVariety, kIdentAndText, "Variety : ", 7, 59, 1, 0, " Catalog Variety of "},
    {&StampRec::AltType, kIdentAndText, "AlternateType: ", 8, 10, 2, 0, " Alternate Type of "},
    {&StampRec::AltNumber, kIdentAndText, "AlternateNumber: ", 8, 29, 10, 0,
     " Alternate Number of "},
    {&StampRec::AltVariety, kIdentAndText, "Variety : ", 8, 59, 1, 0, " Alternate Variety of "},
    {&StampRec::Denomination, kIdentAndText, "Denomination    : ", 9, 10, 10, 0,
     " Denomination of "},
    {&StampRec::IssueDate, kIdentAndText, "Issue Date      : ", 9, 40, 10, 0, " Issue Date of "},
    {&StampRec::Description, kIdentAndText, "Description     : ", 10, 10, 30, 0,
     " Description of "},
    {&StampRec::Perforation, kIdentAndText, "Perforation     : ", 11, 10, 10, 0,
     " Perforation of "},
    {&StampRec::Series, kIdentAndText, "Series     : ", 11, 40, 20, 0, " Series of "},
    {&StampRec::QtyIssued, kIdentAndText, "Quantity Issued : ", 12, 10, 10, 0,
     " Quantity Issued of "},
    {&StampRec::NumInPBLP, kIdentAndText, "Number in PB/LP : ", 12, 40, 3, 0,
     " Number in PB/LP Code of "},
    {&StampRec::MintValue, kValue, "Mint   Value    : ", 14, 10, 10, 2, " Mint Value of "},
    {&StampRec::UsedValue, kValue, "Used   Value    : ", 15, 10, 10, 2, " Used Value of "},
    {&StampRec::PBLPValue, kValue, "PB/LP  Value    : ", 16, 10, 10, 2, " PB/LP Value of "},
    {&StampRec::FDCValue, kValue, "FDC    Value    : ", 17, 10, 10, 2, " FDC Value of "},
    {&StampRec::MintInv, kInventory, "Mint   Inv      : ", 14, 40, 3, 0, " Mint Inventory of "},
    {&StampRec::UsedInv, kInventory, "Used   Inv      : ", 15, 40, 3, 0, " Used Inventory of "},
    {&StampRec::PBLPInv, kInventory, "PB/LP  Inv      : ", 16, 40, 3, 0, " PB/LP Inventory of "},
    {&StampRec::FDCInv, kInventory, "FDC    Inv      : ", 17, 40, 3, 0, " FDC Inventory of "},
};

// Listings takes in every group, so the values and the inventory are edited there too. Quit
// matches no field.
bool InRange(FieldGroup group, UpdateRange range) {
  switch (range) {
    case UpdateRange::Listings:
      return true;
    case UpdateRange::Values:
      return group == kValue;
    case UpdateRange::Inventory:
      return group == kInventory;
    case UpdateRange::Quit:
      break;
  }
  return false;
}

// The value column follows from the label length: "Variety : " has 10 characters and starts in
// column 59, so its value starts in column 69. A longer label pushes its value to the right,
// towards the next field on the row.
int ValueCol(const ListingField& f) {
  return f.col + static_cast<int>(std::string_view(f.label).size());
}

// Merges several lambdas into one visitor. A lambda that names its parameter type wins over the
// generic one, so reals and integers get their own handler and the text capacities share the
// "auto" one.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;  // clang 14 does not deduce aggregates

// Edits one text field in the line editor, which works on plain strings; the field's
// capacity is its width, so nothing typed can be lost on the way back.
template <std::size_t N>
void InputText(CountedString<N>& field, std::string_view label, int row, int col,
               std::string_view prompt) {
  std::string text = field.Str();
  ui::InputString(text, ui::kStyleHighlight, static_cast<int>(N), label, row, col, prompt,
                  kPromptRow, kPromptCol);
  field = text;
}

// Types are kept in capitals and two characters wide, so that "a" and "A " give one key.
void NormalizeType(CountedString<2>& type) {
  type = ui::UpperStr(type.View());
  // "a" becomes "A" and then "A ". An empty type stays empty, which the key builder fills with two
  // blanks.
  if (type.Length() == 1) type = type.Str() + " ";
}

// An empty variety is stored as one blank, the way its key is built anyway.
void NormalizeVariety(CountedString<1>& variety) {
  // Case is left alone here, unlike the type, so varieties "a" and "A" give different keys.
  if (variety.Empty()) variety = " ";
}

// The static analyzer loses track of the member pointer that std::visit hands each
// alternative and calls it garbage; every field of the table holds one.
// NOLINTBEGIN(clang-analyzer-core.UndefinedBinaryOperatorResult)
void ShowFieldValue(const ListingField& f) {
  StampRec& rec = SharedStampRec;
  const int col = ValueCol(f);
  std::visit(Overloaded{
                 [&](platform::Real6 StampRec::*m) {
                   ui::WriteRealAt(rec.*m, f.row, col, ui::kStyleBright, f.width, f.decimals);
                 },
                 [&](std::int16_t StampRec::*m) {
                   ui::WriteIntAt(rec.*m, f.row, col, ui::kStyleBright, f.width);
                 },
                 [&](auto m) {
                   std::string_view text = (rec.*m).View();
                   ui::WriteAt(std::string(text) + ui::PadRight(text, f.width), f.row, col,
                               ui::kStyleBright);
                 },
             },
             f.member);
}

// Loads the field into the editor that suits its type and stores the result back in
// SharedStampRec. The editor gets the label and the label's column, not the value's.
void EditField(const ListingField& f, std::string_view action) {
  StampRec& rec = SharedStampRec;
  const std::string prompt = "Enter" + std::string(f.promptPart) + std::string(action) + " Listing";
  std::visit(Overloaded{
                 [&](platform::Real6 StampRec::*m) {
                   ui::InputReal(rec.*m, ui::kStyleHighlight, f.width, f.decimals, f.label, f.row,
                                 f.col, prompt, kPromptRow, kPromptCol);
                 },
                 [&](std::int16_t StampRec::*m) {
                   ui::InputInteger(rec.*m, ui::kStyleHighlight, f.width, f.label, f.row, f.col,
                                    prompt, kPromptRow, kPromptCol);
                 },
                 [&](auto m) { InputText(rec.*m, f.label, f.row, f.col, prompt); },
             },
             f.member);
}
// NOLINTEND(clang-analyzer-core.UndefinedBinaryOperatorResult)

// What the form does right after a field: types and varieties are normalised at once,
// so the form shows what will be stored.
void FinishField(const ListingField& f) {
  StampRec& rec = SharedStampRec;
  // The choice goes by capacity, not by name: it catches CatType and AltType, and would upper-case
  // any other two-character text added to the table. The first star reads the member pointer out
  // of the variant, the second applies it to the record.
  if (auto* m = std::get_if<CountedString<2> StampRec::*>(&f.member)) {
    NormalizeType(rec.**m);
    std::string_view type = (rec.**m).View();
    ui::WriteAt(std::string(type) + ui::PadRight(type, 2), f.row, ValueCol(f), ui::kStyleBright);
  } else if (auto* v = std::get_if<CountedString<1> StampRec::*>(&f.member)) {
    NormalizeVariety(rec.**v);
  }
}

}  // namespace

void ShowAlternateBanner() {
  if (app::ProgramState.AlternateMode)
    ui::WriteCentered("ALTERNATE CATALOG LISTING", 1, ui::kStyleBright);
}

CatalogKey EnterCatalogKey(CountedString<2>& type, CountedString<10>& number,
                           CountedString<1>& variety, std::string_view action) {
  struct KeyRow {
    int row;
    const char* label;
    const char* promptPart;
  };
  // The three labels are 19 characters long, so from column 10 their values start in column 29,
  // the column used below to redraw the type.
  static const KeyRow kRows[] = {
      {10, "Catalog Type    :  ", " Catalog Type to "},
      {11, "Catalog Number  :  ", " Catalog Number to "},
      {12, "Catalog Variety :  ", " Catalog Variety to "},
  };
  action = action.substr(0, kActionCapacity);
  auto prompt = [&](const KeyRow& r) {
    return "Enter" + std::string(r.promptPart) + std::string(action);
  };

  ShowAlternateBanner();
  // InputText starts from what the field holds, so without this the previous identification would
  // be offered for editing.
  type.SetLength(0);
  number.SetLength(0);
  variety.SetLength(0);

  ui::WriteAt(kRows[0].label, kRows[0].row, 10, ui::kStyleNormal);
  InputText(type, kRows[0].label, kRows[0].row, 10, prompt(kRows[0]));
  NormalizeType(type);
  // Redrawn because normalising may have changed what was typed, such as "a" to "A ".
  ui::WriteAt(type.View(), kRows[0].row, 29, ui::kStyleBright);

  ui::WriteAt(kRows[1].label, kRows[1].row, 10, ui::kStyleNormal);
  InputText(number, kRows[1].label, kRows[1].row, 10, prompt(kRows[1]));

  ui::WriteAt(kRows[2].label, kRows[2].row, 10, ui::kStyleNormal);
  InputText(variety, kRows[2].label, kRows[2].row, 10, prompt(kRows[2]));
  NormalizeVariety(variety);

  ui::ClearEolAt(kPromptRow, kPromptCol);
  // Built after normalising: "a", "12" and an empty variety give the bytes "A", blank, 0, 12,
  // blank.
  return MakeCatalogKey(type.View(), number.View(), variety.View());
}

void DrawListingLabels() {
  for (const ListingField& f : kListingFields) ui::WriteAt(f.label, f.row, f.col, ui::kStyleNormal);
}

void ShowListingValues() {
  for (const ListingField& f : kListingFields) ShowFieldValue(f);
}

void EditListing(std::string_view action, bool& accepted, UpdateRange range) {
  action = action.substr(0, kActionCapacity);
  if (range == UpdateRange::Listings) {
    // A status other than 0 marks a record as not in use, and the image key functions give such a
    // record no key.
    SharedStampRec.RecStatus = 0;
    ui::ClearEolAt(22, 10);
  }
  for (const ListingField& f : kListingFields) {
    // Skipped fields keep their contents, so a Values pass changes the four values and leaves
    // texts and inventory as they were.
    if (!InRange(f.group, range)) continue;
    EditField(f, action);
    FinishField(f);
  }

  // Set before the question so that the "M" exit returns false. A further call then starts from
  // the values just typed, since they are still in the record.
  accepted = false;
  for (;;) {
    ui::ShowPrompt("Press ENTER to accept Entry", 22, 10);
    // Declared inside the loop so that a rejected answer is not offered again.
    std::string answer;
    ui::InputString(answer, ui::kStyleHighlight, 1, "", 23, 40, "   or   M   to Modify Entry", 23,
                    10);
    if (answer.empty()) {
      accepted = true;
      return;
    }
    if (ui::UpperStr(answer) == "M") return;
    // Any other answer sounds the bell and the question is asked again.
    platform::WriteText("\a");
  }
}

int ReadBrowseKey() {
  ui::SetCursorVisible(false);
  ui::ShowPrompt("Press  ENTER  to Return to Main Menu", 22, 10);
  // Read once, so the keys accepted below match the line shown.
  const bool newEntry = app::ProgramState.NewEntryMode;
  ui::ShowPrompt(
      newEntry ? " or    Pg Dn  for the Next New Entry" : "Pg Up for Previous or Pg Dn for Next",
      23, 10);
  int key;
  for (;;) {
    key = ui::ReadKeyCode();
    if (key == ui::kKeyEnter || key == ui::kKeyPgDn) break;
    if (key == ui::kKeyPgUp && !newEntry) break;
  }
  // The loop ends only by break, so each accepted key passes here and the cursor hidden above is
  // turned on again.
  ui::SetCursorVisible(true);
  return key;
}

}  // namespace catalog
