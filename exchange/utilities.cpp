#include "exchange/utilities.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "catalog/stamp_rec.h"
#include "disk/directory_screens.h"
#include "disk/drive_screen.h"
#include "exchange/exchange.h"
#include "platform/console.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/journal.h"
#include "store/key_inserter.h"
#include "store/program_state.h"
#include "ui/screen.h"

namespace exchange {

namespace {

constexpr int kBarRow = 2;
constexpr int kBoxHeight = 10;
constexpr int kBoxWidth = 70;
constexpr int kTitleRow = 8;

// Items of UtilityBar.
constexpr int kExchangeItem = 1, kIndexItem = 2, kDriveItem = 3, kPathItem = 4, kFileNameItem = 5,
              kDirectoryItem = 6, kQuitItem = 7;
// Items of ExchangeBar.
constexpr int kImportItem = 1, kExportItem = 2;

constexpr std::uint8_t kNoDuplicates = 0;

bool settingsChanged = false;

struct BarItem {
  const char* text;
  int col;
  const char* desc;
};

ui::BarMenu MakeBar(const char* label, int labelCol, std::initializer_list<BarItem> items) {
  ui::BarMenu bar;
  bar.Items[0] = label;
  bar.Cols[0] = static_cast<std::int16_t>(labelCol);
  int i = 0;
  for (const BarItem& item : items) {
    ++i;
    bar.Items[i] = item.text;
    bar.Cols[i] = static_cast<std::int16_t>(item.col);
    bar.Descs[i] = item.desc;
  }
  bar.Count = static_cast<std::int16_t>(i);
  return bar;
}

// The catalog's base name as it was opened, from the data file's path: the text between
// the last "\" (or the drive's ":") and the first "." after it.
std::string OpenedBaseName() {
  std::string_view path = app::DataFile.Name.View();
  std::size_t slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

// Starts one index afresh: closed first when it is open (its pages written back and
// released), then made anew beside the path of its handle, which holds the name it was
// opened, or its opening attempted, under. The new file takes that name only once it is
// whole and on disk (store::ReplaceIndexFiles), so that a cut leaves the old index.
void RemakeIndex(store::IndexFile& index, const platform::CountedString<66>& path) {
  if (store::IndexIsOpen(index)) store::CloseIndex(index);
  store::MakeIndex(index, platform::CountedString<66>(store::NewIndexPathFor(path.Str())),
                   catalog::kCatalogKeyLength, kNoDuplicates);
}

// RemakeIndex for the indexes named. Both are then built in one go: their pages stay in
// memory and reach the files once each, in page order, when ReplaceIndexFiles flushes them.
void RemakeIndexes(bool primary, bool alternate, const platform::CountedString<66>& primaryPath,
                   const platform::CountedString<66>& alternatePath) {
  if (primary) RemakeIndex(app::PrimaryIndex, primaryPath);
  if (alternate) RemakeIndex(app::AlternateIndex, alternatePath);
  if (primary) store::HoldPageWrites(app::PrimaryIndex);
  if (alternate) store::HoldPageWrites(app::AlternateIndex);
}

// Enters the keys of every listing in record order, record by record. AddKey refuses a key
// already entered, so a shared key stays with the lower number.
void InsertKeys(bool primary, bool alternate) {
  std::uint8_t record[catalog::kStampRecSize];
  catalog::CatalogKey key;
  const std::int32_t total = store::TotalRecords(app::DataFile);
  for (std::int32_t r = 1; r < total; ++r) {
    store::GetRec(app::DataFile, r, record);
    if (primary && catalog::PrimaryKeyOfImage(record, key))
      store::AddKey(app::PrimaryIndex, r, key);
    if (alternate && catalog::AlternateKeyOfImage(record, key))
      store::AddKey(app::AlternateIndex, r, key);
  }
  // The listing buffer is left as a pass through it leaves it: with the last record.
  if (total > 1) catalog::UnpackStampRec(record, catalog::SharedStampRec);
}

// A fatal failure held back during a KeyBuild, with its place in the order of InsertKeys:
// the reading of a record, then its primary key, then its alternate key.
struct HeldFailure {
  store::DeferredFatal Fatal;
  std::int64_t Place = -1;  // -1: none

  void Note(const store::DeferredFatal& fatal, std::int32_t recNo, int step) {
    const std::int64_t place = std::int64_t{recNo} * 3 + step;
    if (Place < 0 || place < Place) {
      Fatal = fatal;
      Place = place;
    }
  }
};
constexpr int kReadStep = 0, kPrimaryStep = 1, kAlternateStep = 2;
// Listings between two looks at the room left for pages held in memory.
constexpr std::int32_t kRoomCheckEvery = 128;

// As InsertKeys for both indexes, each built on a thread of its own while this one hands
// them the records in record order (read from the data file, or as an import stores them).
// The files come out the same: each index gets the same keys in the same order. A fatal
// failure on any thread is held back until all have stopped, and the one that InsertKeys
// would have met first is reported, by Finish, once; the records after it are not taken.
// Should the pages held in memory near their limit, the rest goes on as InsertKeys does.
class KeyBuild {
 public:
  KeyBuild() {
    store::DeferFatalErrors defer;
    try {
      for (int i = 0; i < 2; ++i) inserters_[i].emplace(*kIndexes[i]);
    } catch (const std::system_error&) {
      StopThreads();  // no threads to be had: all on this one
    }
  }
  KeyBuild(const KeyBuild&) = delete;
  KeyBuild& operator=(const KeyBuild&) = delete;

  // True when both indexes can be built on threads of their own (their pages held).
  static bool Suits() {
    return store::KeyInserter::Suits(app::PrimaryIndex) &&
           store::KeyInserter::Suits(app::AlternateIndex);
  }

  // The record that comes next: 1, then one past the last one taken.
  std::int32_t Next() const { return next_; }
  bool Failed() const { return failure_.Place >= 0; }

  // Takes record recNo, whose bytes are image, when it is the next one.
  void Add(std::int32_t recNo, const std::uint8_t* image) {
    if (Failed() || recNo != next_) return;
    store::DeferFatalErrors defer;
    Enter(recNo, image);
  }
  // Takes the next record from the data file.
  void AddFromFile() {
    if (Failed()) return;
    store::DeferFatalErrors defer;
    try {
      store::GetRec(app::DataFile, next_, record_);
    } catch (const store::DeferredFatal& fatal) {
      failure_.Note(fatal, next_, kReadStep);
      return;
    }
    Enter(next_, record_);
  }
  // Takes the records from the next one to the end of the data file.
  void AddRestFromFile() {
    const std::int32_t total = store::TotalRecords(app::DataFile);
    while (next_ < total && !Failed()) AddFromFile();
  }

  // Waits for the threads, then reports the failure held back, if any; otherwise leaves
  // the listing buffer as a pass through the records leaves it: with the last one.
  void Finish() {
    {
      store::DeferFatalErrors defer;
      StopThreads();
    }
    if (Failed()) store::ReportDeferredFatal(failure_.Fatal);
    if (next_ > 1) catalog::UnpackStampRec(record_, catalog::SharedStampRec);  // as InsertKeys
  }

 private:
  static constexpr store::IndexFile* kIndexes[2] = {&app::PrimaryIndex, &app::AlternateIndex};

  void StopThreads() {
    const int steps[2] = {kPrimaryStep, kAlternateStep};
    for (int i = 0; i < 2; ++i) {
      if (!inserters_[i]) continue;
      if (std::optional<store::KeyInserter::Failure> f = inserters_[i]->Finish())
        failure_.Note(f->Fatal, f->RecNo, steps[i]);
      inserters_[i].reset();
    }
    threads_ = false;
  }

  // Called with fatal failures held back.
  void Enter(std::int32_t r, const std::uint8_t* image) {
    using KeyOfImage = bool (*)(const std::uint8_t*, catalog::CatalogKey&);
    const KeyOfImage keyOf[2] = {catalog::PrimaryKeyOfImage, catalog::AlternateKeyOfImage};
    const int steps[2] = {kPrimaryStep, kAlternateStep};
    if (threads_ && r % kRoomCheckEvery == 0 &&
        (inserters_[0]->Failed() || inserters_[1]->Failed() ||
         !inserters_[0]->ResidentRoomFor(inserters_[1]->Queued() + 2 * kRoomCheckEvery))) {
      StopThreads();
      if (Failed()) return;
    }
    for (int i = 0; i < 2; ++i) {
      catalog::CatalogKey key;
      if (!keyOf[i](image, key)) continue;
      try {
        if (threads_)
          inserters_[i]->Add(r, key);
        else
          store::AddKey(*kIndexes[i], r, key);
      } catch (const store::DeferredFatal& fatal) {
        failure_.Note(fatal, r, steps[i]);
        return;
      }
    }
    if (image != record_) std::memcpy(record_, image, sizeof record_);
    ++next_;
  }

  std::optional<store::KeyInserter> inserters_[2];
  bool threads_ = true;
  HeldFailure failure_;
  std::int32_t next_ = 1;
  std::uint8_t record_[catalog::kStampRecSize] = {};
};

// The rebuild that an import began (BeginIndexBuild), until RebuildIndexFiles ends it.
struct BegunBuild {
  std::uint32_t Opening = 0;  // the data file's OpenSerial it was begun for
  platform::CountedString<66> Paths[2];
  std::unique_ptr<KeyBuild> Keys;  // none: both indexes are remade, no key entered yet
};
std::unique_ptr<BegunBuild> begunBuild;

// Asks for import or export and the file format; false when Esc ended either bar.
bool RunExchange(int& formatChoice) {
  int exchangeChoice = 1;
  ui::DrawBarMenu(ExchangeBar, kBarRow, exchangeChoice);
  ui::ChooseFromBar(ExchangeBar, kBarRow, exchangeChoice);
  if (app::ProgramState.EscapePressed) return false;
  ui::DrawBarMenu(FormatBar, kBarRow, formatChoice);
  ui::ChooseFromBar(FormatBar, kBarRow, formatChoice);
  if (app::ProgramState.EscapePressed) return false;
  if (exchangeChoice == kImportItem) {
    ImportCatalog(static_cast<ExchangeFormat>(formatChoice));
    // Imported listings carry no keys until the indexes are made from the data file.
    RebuildIndexes();
  } else if (exchangeChoice == kExportItem) {
    ExportCatalog(static_cast<ExchangeFormat>(formatChoice));
  }
  return true;
}

}  // namespace

const ui::BarMenu UtilityBar =
    MakeBar("Select: ", 5,
            {{"EX/IM port", 15, "Export or Import Data from another File"},
             {"Index", 28, "Reindex current Data File"},
             {"Drive", 36, "Select Default Drive"},
             {"Path", 44, "Select, Create, or Delete Directory"},
             {"File Name", 51, "Select Default Data Filename"},
             {"Directory", 62, "Show Current Files in Directory"},
             {"Quit", 73, "Return to Main Menu"}});

const ui::BarMenu ExchangeBar = MakeBar("Select:", 5,
                                        {{"Import", 15, "Import Data File"},
                                         {"Export", 24, "Export Data File"},
                                         {"Quit", 33, "Quit to Utility Menu"}});

const ui::BarMenu FormatBar = MakeBar("Select:", 5,
                                      {{"Corvinal", 15, "Corvinal Typed Data File"},
                                       {"ASCII SDF", 25, "ASCII SDF String Type Data File"},
                                       {"Quit", 37, "Quit to Utility Menu"}});

bool SettingsChanged() { return settingsChanged; }

bool UtilitiesMenu() {
  settingsChanged = false;
  int utilityChoice = 1;
  int formatChoice = 1;
  do {
    platform::ClearScreen();
    ui::DrawBox(kBoxHeight, kBoxWidth);
    ui::WriteCentered("Corvinal Utilities", kTitleRow, ui::kStyleBright);
    ui::DrawBarMenu(UtilityBar, kBarRow, utilityChoice);
    ui::ChooseFromBar(UtilityBar, kBarRow, utilityChoice);
    if (app::ProgramState.EscapePressed) utilityChoice = kQuitItem;
    switch (utilityChoice) {
      case kExchangeItem:
        // Esc in these bars leaves the screen without reopening the catalog files.
        if (!RunExchange(formatChoice)) return false;
        break;
      case kIndexItem:
        RebuildIndexes();
        break;
      case kDriveItem:
        disk::ChangeDefaultDrive();
        settingsChanged = true;
        break;
      case kPathItem:
        disk::DirectoryUtilities();
        settingsChanged = true;
        break;
      case kFileNameItem:
        disk::ChangeDataFileName();
        settingsChanged = true;
        break;
      case kDirectoryItem:
        disk::ListDirectory();
        break;
      default:
        break;
    }
  } while (utilityChoice != kQuitItem);
  return settingsChanged || !app::ProgramState.FilesOpen;
}

void BeginIndexBuild() {
  begunBuild.reset();
  if (!app::ProgramState.FilesOpen || app::DataFile.FirstFree != store::kEndOfFreeList ||
      app::DataFile.FreeCount != 0) {
    return;
  }
  auto build = std::make_unique<BegunBuild>();
  build->Opening = app::DataFile.OpenSerial;
  build->Paths[0] = app::PrimaryIndex.File.Name;
  build->Paths[1] = app::AlternateIndex.File.Name;
  RemakeIndexes(true, true, build->Paths[0], build->Paths[1]);
  begunBuild = std::move(build);
  if (KeyBuild::Suits()) {
    begunBuild->Keys = std::make_unique<KeyBuild>();
    begunBuild->Keys->AddRestFromFile();  // the records already in the file come first
  }
}

void FeedIndexBuild(std::int32_t firstRecNo, const std::uint8_t* images, std::int32_t count) {
  if (!begunBuild || !begunBuild->Keys) return;
  for (std::int32_t k = 0; k < count; ++k) {
    begunBuild->Keys->Add(firstRecNo + k,
                          images + static_cast<std::size_t>(k) * catalog::kStampRecSize);
  }
}

void RebuildIndexes() { RebuildIndexFiles(true, true); }

void RebuildIndexFiles(bool primary, bool alternate) {
  if (!app::ProgramState.FilesOpen) {
    begunBuild.reset();
    return;
  }
  store::FlushFile(app::DataFile);
  // A build an import began for this opening goes on, for both indexes, which it made
  // anew; one begun for another opening is let go (its threads stopped).
  std::unique_ptr<BegunBuild> begun = std::move(begunBuild);
  if (begun && begun->Opening != app::DataFile.OpenSerial) begun.reset();
  if (begun) primary = alternate = true;
  const platform::CountedString<66> primaryPath =
      begun ? begun->Paths[0] : app::PrimaryIndex.File.Name;
  const platform::CountedString<66> alternatePath =
      begun ? begun->Paths[1] : app::AlternateIndex.File.Name;
  if (!begun) RemakeIndexes(primary, alternate, primaryPath, alternatePath);
  const std::string base = OpenedBaseName();
  ui::WriteAt("Rebuilding Current Index Files: " + base + ".IN1", 14, 10, ui::kStyleBright);
  ui::WriteAt(base + ".IN2", 15, 42, ui::kStyleBright);

  std::unique_ptr<KeyBuild> keys;
  if (begun) {
    keys = std::move(begun->Keys);
  } else if (primary && alternate && KeyBuild::Suits()) {
    keys = std::make_unique<KeyBuild>();
  }
  if (keys) {
    keys->AddRestFromFile();  // what an import began has the records it stored
    keys->Finish();
  } else {
    InsertKeys(primary, alternate);
  }
  store::ReplaceIndexFiles(primary ? &app::PrimaryIndex : nullptr, primaryPath,
                           alternate ? &app::AlternateIndex : nullptr, alternatePath);
}

}  // namespace exchange
