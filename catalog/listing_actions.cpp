#include "catalog/listing_actions.h"

#include <cstdint>
#include <string>

#include "catalog/listing_screens.h"
#include "catalog/stamp_rec.h"
#include "corvinal_version.h"
#include "platform/console.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/journal.h"
#include "store/program_state.h"
#include "store/store_error.h"
#include "ui/editor.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace catalog {

namespace {

ui::BarMenu MakeUpdateMenu() {
  ui::BarMenu m;
  m.Count = 4;
  m.Items[0] = "Select: ";
  m.Cols[0] = 5;
  const char* const items[] = {"Listings", "Values", "Inventory", "Quit"};
  const std::int16_t cols[] = {15, 26, 35, 47};
  const char* const descs[] = {"Update Entire Listings", "Update Catalog Values Only",
                               "Update Inventories Only", "Quit to Main Menu"};
  for (int i = 1; i <= m.Count; ++i) {
    m.Items[i] = items[i - 1];
    m.Cols[i] = cols[i - 1];
    m.Descs[i] = descs[i - 1];
  }
  return m;
}

// One identification of a listing: the three fields of the primary or the alternate
// catalog in a StampRec.
struct Identification {
  platform::CountedString<2>* type;
  platform::CountedString<10>* number;
  platform::CountedString<1>* variety;
};

Identification PrimaryIdent(StampRec& r) { return {&r.CatType, &r.CatNumber, &r.CatVariety}; }
Identification AlternateIdent(StampRec& r) { return {&r.AltType, &r.AltNumber, &r.AltVariety}; }

// The identification and index the interactive actions look up and page by.
Identification ActiveIdent(StampRec& r) {
  return app::ProgramState.AlternateMode ? AlternateIdent(r) : PrimaryIdent(r);
}
store::IndexFile& ActiveIndex() {
  return app::ProgramState.AlternateMode ? app::AlternateIndex : app::PrimaryIndex;
}

CatalogKey KeyOf(const Identification& id) {
  return MakeCatalogKey(id.type->View(), id.number->View(), id.variety->View());
}

void ReadListing(std::int32_t recNo) {
  std::uint8_t image[kStampRecSize];
  store::GetRec(app::DataFile, recNo, image);
  UnpackStampRec(image, SharedStampRec);
}

void WriteListing(std::int32_t recNo) {
  std::uint8_t image[kStampRecSize];
  PackStampRec(SharedStampRec, image);
  store::PutRec(app::DataFile, recNo, image);
}

std::int32_t StoreNewListing() {
  std::uint8_t image[kStampRecSize];
  PackStampRec(SharedStampRec, image);
  std::int32_t recNo = 0;
  store::AddRec(app::DataFile, recNo, image);
  return recNo;
}

// The record number of the listing that carries key in index, or -1 when none does.
std::int32_t FindListing(store::IndexFile& index, CatalogKey key) {
  std::int32_t recNo = 0;
  store::FindKey(index, recNo, key);
  return store::StoreOk ? recNo : -1;
}

// Removes this listing's entry for key. An empty number has no entry of its own, and its
// key (-1) is the same as that of numbers such as "C12" which other listings may carry;
// without duplicates DeleteKey would take whichever entry holds the key, so the entry is
// removed only when it is this listing's.
void RemoveOwnKey(store::IndexFile& index, std::int32_t recNo, bool numberEmpty, CatalogKey key) {
  if (numberEmpty || FindListing(index, key) != recNo) return;
  std::int32_t ref = recNo;
  store::DeleteKey(index, ref, key);
}

void AddOwnKey(store::IndexFile& index, std::int32_t recNo, bool numberEmpty, CatalogKey key) {
  if (!numberEmpty) store::AddKey(index, recNo, key);
}

// After every change the header and all changed index pages go to disk, so that a closed
// terminal, a killed process or a power cut never loses a listing the user saw stored.
// They go through the journal (opened by store::BeginAction before the change's first
// write), so that a cut leaves the catalog before the change or after it, never between.
void CommitCatalog() {
  store::FlushFile(app::DataFile);
  if (store::IndexIsOpen(app::PrimaryIndex)) store::FlushIndex(app::PrimaryIndex);
  if (store::IndexIsOpen(app::AlternateIndex)) store::FlushIndex(app::AlternateIndex);
  store::CommitAction();
}

// The frame every listing screen shares.
void DrawListingFrame(std::string_view title) {
  ui::SetStyle(ui::kStyleNormal);
  platform::ClearScreen();
  ui::DrawBox(14, 70);
  ui::WriteCentered(title, 5, ui::kStyleBright);
}

void ShowNotFound(std::string_view text) {
  ui::WriteAt(text, 14, 10, ui::kStyleBright);
  ui::WaitAnyKey();
}

// Steps the index one key back or on for the browse key; false at either end or Enter.
bool PageTo(int browseKey, store::IndexFile& index, std::int32_t& recNo) {
  CatalogKey key;
  if (browseKey == ui::kKeyPgUp) {
    store::PrevKey(index, recNo, key);
  } else if (browseKey == ui::kKeyPgDn) {
    store::NextKey(index, recNo, key);
  } else {
    return false;
  }
  return store::StoreOk;
}

// One index's part of an update: the listing's key before and after the form.
struct KeyChange {
  store::IndexFile* index;
  CatalogKey oldKey, newKey;
  bool oldEmpty, newEmpty;
  bool Changed() const { return !(oldKey == newKey) || oldEmpty != newEmpty; }
};

KeyChange DescribeChange(store::IndexFile& index, const Identification& before,
                         const Identification& after) {
  return {&index, KeyOf(before), KeyOf(after), before.number->Empty(), after.number->Empty()};
}

// True when another listing than recNo carries the new key of this change.
bool TakenByOther(const KeyChange& c, std::int32_t recNo) {
  if (c.newEmpty) return false;
  std::int32_t found = FindListing(*c.index, c.newKey);
  return found != -1 && found != recNo;
}

void MoveKey(const KeyChange& c, std::int32_t recNo) {
  if (!c.Changed()) return;
  RemoveOwnKey(*c.index, recNo, c.oldEmpty, c.oldKey);
  AddOwnKey(*c.index, recNo, c.newEmpty, c.newKey);
}

}  // namespace

const ui::BarMenu UpdateMenu = MakeUpdateMenu();

void ViewListing() {
  if (!app::ProgramState.FilesOpen) return;
  app::ProgramState.NewEntryMode = false;
  DrawListingFrame("Display Stamp Listing");
  Identification id = ActiveIdent(SharedStampRec);
  CatalogKey key = EnterCatalogKey(*id.type, *id.number, *id.variety, "Display");
  store::IndexFile& index = ActiveIndex();
  std::int32_t recNo = FindListing(index, key);
  if (recNo == -1) {
    ShowNotFound("Entry Not Found in Database");
    return;
  }
  DrawListingLabels();
  do {
    ReadListing(recNo);
    ShowListingValues();
  } while (PageTo(ReadBrowseKey(), index, recNo));
}

void AddListing() {
  if (!app::ProgramState.FilesOpen) return;
  DrawListingFrame("Add Stamp Listing");
  ShowAlternateBanner();
  app::ProgramState.NewEntryMode = true;
  DrawListingLabels();
  StampRec& r = SharedStampRec;
  for (;;) {
    bool accepted = false;
    do {
      ShowListingValues();
      EditListing("New", accepted, UpdateRange::Listings);
    } while (!accepted);

    // An empty number has no entry, and looking its key up would find listings whose
    // numbers merely share its key value (such as "C12"), so it is not looked up.
    const bool primaryEmpty = r.CatNumber.Empty();
    const bool alternateEmpty = r.AltNumber.Empty();
    const CatalogKey primaryKey = KeyOf(PrimaryIdent(r));
    const CatalogKey alternateKey = KeyOf(AlternateIdent(r));
    const bool primaryTaken = !primaryEmpty && FindListing(app::PrimaryIndex, primaryKey) != -1;
    const bool alternateTaken =
        !alternateEmpty && FindListing(app::AlternateIndex, alternateKey) != -1;
    if (primaryTaken) {
      ShowDuplicate(r.CatType, r.CatNumber, r.CatVariety);
      return;
    }
    if (alternateTaken) {
      ShowDuplicate(r.AltType, r.AltNumber, r.AltVariety);
      return;
    }

    store::BeginAction();
    const std::int32_t recNo = StoreNewListing();
    AddOwnKey(app::PrimaryIndex, recNo, primaryEmpty, primaryKey);
    AddOwnKey(app::AlternateIndex, recNo, alternateEmpty, alternateKey);
    CommitCatalog();
    if (ReadBrowseKey() == ui::kKeyEnter) return;
  }
}

void SwitchCatalog() { app::ProgramState.AlternateMode = !app::ProgramState.AlternateMode; }

void ShowDuplicate(std::string_view type, std::string_view number, std::string_view variety) {
  const std::string ident = std::string(type.substr(0, 2)) + std::string(number.substr(0, 10)) +
                            std::string(variety.substr(0, 1));
  ui::SetStyle(ui::kStyleNormal);
  platform::ClearScreen();
  ui::DrawBox(14, 70);
  ShowAlternateBanner();
  ui::WriteCentered("Duplicate Listing", 6, ui::kStyleBright);
  ui::WriteAt("Duplicate Name  " + ident, 11, 10, ui::kStyleNormal);
  ui::WriteAt("Record will not be added " + ident, 13, 10, ui::kStyleBright);
  ui::WaitAnyKey();
}

void UpdateListing() {
  if (!app::ProgramState.FilesOpen) return;
  DrawListingFrame("Update Stamp Listing");
  app::ProgramState.NewEntryMode = false;
  StampRec& r = SharedStampRec;
  Identification id = ActiveIdent(r);
  CatalogKey key = EnterCatalogKey(*id.type, *id.number, *id.variety, "Update");
  store::IndexFile& index = ActiveIndex();
  store::IndexFile& otherIndex =
      app::ProgramState.AlternateMode ? app::PrimaryIndex : app::AlternateIndex;
  std::int32_t recNo = FindListing(index, key);
  if (recNo == -1) {
    ShowNotFound("Entry not found in Database");
    return;
  }

  int range = static_cast<int>(UpdateRange::Listings);
  ui::DrawBarMenu(UpdateMenu, 22, range);
  ui::ChooseFromBar(UpdateMenu, 22, range);
  if (range == static_cast<int>(UpdateRange::Quit) || app::ProgramState.EscapePressed) {
    app::ProgramState.EscapePressed = false;
    return;
  }

  DrawListingLabels();
  for (;;) {
    ReadListing(recNo);
    StampRec before = r;
    bool accepted = false;
    do {
      ShowListingValues();
      EditListing("Updated", accepted, static_cast<UpdateRange>(range));
    } while (!accepted);

    const bool alt = app::ProgramState.AlternateMode;
    const KeyChange active =
        DescribeChange(index, alt ? AlternateIdent(before) : PrimaryIdent(before), ActiveIdent(r));
    const KeyChange other =
        DescribeChange(otherIndex, alt ? PrimaryIdent(before) : AlternateIdent(before),
                       alt ? PrimaryIdent(r) : AlternateIdent(r));
    if (TakenByOther(active, recNo)) {
      Identification shown = ActiveIdent(r);
      ShowDuplicate(*shown.type, *shown.number, *shown.variety);
      return;
    }
    if (other.Changed() && TakenByOther(other, recNo)) {
      Identification shown = alt ? PrimaryIdent(r) : AlternateIdent(r);
      ShowDuplicate(*shown.type, *shown.number, *shown.variety);
      return;
    }

    store::BeginAction();
    WriteListing(recNo);
    MoveKey(active, recNo);
    MoveKey(other, recNo);
    CommitCatalog();

    // Paging goes on from where the listing now stands; a listing whose active number
    // was emptied has left the index, and paging ends with the action.
    const bool inIndex = !active.newEmpty && FindListing(index, active.newKey) == recNo;
    const int browseKey = ReadBrowseKey();
    if (!inIndex || !PageTo(browseKey, index, recNo)) return;
  }
}

void DeleteListing() {
  if (!app::ProgramState.FilesOpen) return;
  DrawListingFrame("Delete Stamp Listing");
  StampRec& r = SharedStampRec;
  Identification id = ActiveIdent(r);
  CatalogKey key = EnterCatalogKey(*id.type, *id.number, *id.variety, "Delete");
  std::int32_t recNo = FindListing(ActiveIndex(), key);
  if (recNo == -1) {
    ShowNotFound("Entry not found in Database");
    return;
  }
  ReadListing(recNo);
  DrawListingLabels();
  ShowListingValues();

  ui::WriteAt("Press ENTER to Continue; D to Delete Record", 23, 10, ui::kStyleNormal);
  ui::WriteAt("D", 23, 35, ui::kStyleBright);
  ui::WriteAt("ENTER", 23, 16, ui::kStyleBright);
  std::string answer;
  ui::InputString(answer, ui::kStyleHighlight, 1, "", 23, 55, "", 23, 55);
  if (answer != "D" && answer != "d") return;

  store::BeginAction();
  RemoveOwnKey(app::PrimaryIndex, recNo, r.CatNumber.Empty(), KeyOf(PrimaryIdent(r)));
  RemoveOwnKey(app::AlternateIndex, recNo, r.AltNumber.Empty(), KeyOf(AlternateIdent(r)));
  store::DeleteRec(app::DataFile, recNo);
  CommitCatalog();
}

void ShowStatistics() {
  ui::SetStyle(ui::kStyleNormal);
  platform::ClearScreen();
  ui::DrawBox(12, 70);
  ui::WriteCentered("Database Statistics", 7, ui::kStyleBright);
  if (app::ProgramState.FilesOpen) {
    ui::WriteAt("The Total Number  of Records  is: ", 9, 10, ui::kStyleNormal);
    ui::WriteAt("The Number of Records  in use is: ", 10, 10, ui::kStyleNormal);
    ui::WriteIntAt(store::TotalRecords(app::DataFile), 9, 44, ui::kStyleBright, 6);
    ui::WriteIntAt(store::UsedRecords(app::DataFile), 10, 44, ui::kStyleBright, 6);
  }
  ui::WriteAt("The Database Filename  in use is: ", 11, 10, ui::kStyleNormal);
  ui::WriteAt("The Default  Drive     in use is: ", 12, 10, ui::kStyleNormal);
  ui::WriteAt("The Default  Directory in use is: ", 13, 10, ui::kStyleNormal);
  ui::WriteAt(app::ProgramState.DataName.View(), 11, 44, ui::kStyleBright);
  ui::WriteAt(app::ProgramState.Drive.View(), 12, 44, ui::kStyleBright);
  // Inside the frame of the box, whose right side is column 75.
  ui::WriteAt(ui::FitToColumns(app::ProgramState.Directory.View(), 44, 74), 13, 44,
              ui::kStyleBright);
  ui::WriteCentered(corvinal::kVersionText, 16, ui::kStyleBright);
  ui::WaitAnyKey();
}

}  // namespace catalog
