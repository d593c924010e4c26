// The directory, data file name and directory listing screens of the utilities menu.
#include "disk/directory_screens.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/counted_string.h"
#include "platform/cp437.h"
#include "platform/dosfs.h"
#include "store/program_state.h"
#include "ui/editor.h"
#include "ui/menus.h"
#include "ui/screen.h"

namespace disk {

namespace {

using app::ProgramState;

constexpr int kBarRow = 3;
constexpr int kChoiceMake = 1, kChoiceRemove = 2, kChoiceChange = 3, kChoiceQuit = 4;

// Inside the frame of DrawBox(8, 70) the last free column is 74.
constexpr int kFrameInnerRight = 74;
constexpr int kDirectoryCol = 31;

constexpr int kEntriesPerPage = 20;
constexpr int kNameColumns = 15;
constexpr int kSizeColumns = 10;
constexpr int kListCol = 4;
// A host name may be longer than the DOS name the column was made for: it may push the size
// and date to the right, but the line must end before column 80, where the cursor would
// wrap and the entry take a second row. What does not fit is cut, a marker at its end.
constexpr int kDateColumns = 12;
constexpr int kLastLineCol = platform::kScreenCols - 1;
constexpr std::size_t kMaxNameLength =
    (kLastLineCol - kListCol + 1) - kSizeColumns - kDateColumns - 1;  // 53
constexpr char kUnknownMarker = '?';  // a character code page 437 has no code for
constexpr int kFirstListRow = 4;
// The pause of WaitAnyKey owns row 25; the free-space line must stay above it.
constexpr int kLastFreeLineRow = 24;

const ui::BarMenu& DirectoryMenu() {
  static const ui::BarMenu menu = [] {
    ui::BarMenu m;
    m.Count = 4;
    m.Items[0] = "Select: ";
    m.Items[1] = "Make New";
    m.Items[2] = "Remove Existing";
    m.Items[3] = "Change Current";
    m.Items[4] = "Quit";
    m.Cols[0] = 5;
    m.Cols[1] = 15;
    m.Cols[2] = 26;
    m.Cols[3] = 44;
    m.Cols[4] = 61;
    return m;
  }();
  return menu;
}

void ClearScreenInStyle0() {
  ui::SetStyle(ui::kStyleNormal);
  platform::ClearScreen();
}

// Shows the current directory on row 11. A shorter name than the one shown before must not
// leave the old name's tail behind it, or the row would name a directory that is not current.
void ShowCurrentDirectory() {
  ui::WriteAt("Current directory is ", 11, 10, ui::kStyleNormal);
  std::string dir =
      ui::FitToColumns(ProgramState.Directory.View(), kDirectoryCol, kFrameInnerRight);
  ui::WriteAt(dir, 11, kDirectoryCol, ui::kStyleBright);
  int end = kDirectoryCol + static_cast<int>(dir.size());
  if (end <= kFrameInnerRight) {
    ui::WriteAt(std::string(static_cast<std::size_t>(kFrameInnerRight - end + 1), ' '), 11, end,
                ui::kStyleNormal);
  }
}

// Runs the directory operation of the choice on the entered path; returns 0 or a DOS code.
int RunDirectoryChoice(int choice, std::string& s) {
  platform::CountedString<64> entered;
  auto ask = [&](std::string_view label, std::string_view prompt) {
    ui::InputString(s, ui::kStyleHighlight, 30, label, 13, 10, prompt, 23, 10);
    entered = s;
    s = entered.Str();
  };
  switch (choice) {
    case kChoiceMake:
      ask("Make new directory: ", "Enter name of new directory to make");
      return platform::MakeDirectory(s);
    case kChoiceRemove:
      ask("Remove directory: ", "Enter name of directory to remove");
      return platform::RemoveDirectory(s);
    case kChoiceChange:
      // A leading "X:" makes that drive current even when the directory part then fails.
      ask("Change to directory: ", "Enter name of directory to change to");
      return platform::ChangeDirectory(s);
    default:
      return 0;
  }
}

void ReportPathError(std::string_view s) {
  std::string line = "******* Error: Path ";
  line += s;
  line += " does not exist *******";
  ui::WriteAt(ui::FitToColumns(line, 10, platform::kScreenCols), 1, 10, ui::kStyleNotice);
  std::string answer;
  ui::InputString(answer, ui::kStyleHighlight, 1, "", 23, 50, "Press Enter to Continue", 23, 10);
  ProgramState.Directory = platform::CurrentDirectory();
  ui::ClearEolAt(1, 10);
}

std::string FormatEntryLine(const platform::DirEntry& e) {
  std::string line = platform::HostNameToCp437(e.name, kUnknownMarker);
  if (line.size() > kMaxNameLength) {
    line.resize(kMaxNameLength - 1);
    line += ui::kCutMarker;
  }
  line += ' ';
  while (line.size() < kNameColumns) line += ' ';
  char size[32];
  std::snprintf(size, sizeof size, "%*lld", kSizeColumns, static_cast<long long>(e.size));
  line += size;
  char date[32];
  std::snprintf(date, sizeof date, "  %2d-%2d-%04d", e.modified.tm_mon + 1, e.modified.tm_mday,
                e.modified.tm_year + 1900);
  line += date;
  return line;
}

void StartListingPage(std::string_view mask) {
  ClearScreenInStyle0();
  std::string heading = "Directory of ";
  heading += mask;
  ui::WriteAt(heading, 1, 4, ui::kStyleBright);
  platform::MoveCursor(kFirstListRow, 1);
}

void WriteFreeSpace() {
  // After a full page the cursor stands on row 24; a line break there would put the
  // free-space line on row 25, where the pause that follows would cover it.
  if (platform::CursorAbsRow() < kLastFreeLineRow) platform::WriteText("\r\n");
  std::string line = "     ";
  line += std::to_string(platform::DiskFree());
  line += " Bytes Free";
  platform::WriteText(line);
}

}  // namespace

void DirectoryUtilities() {
  ClearScreenInStyle0();
  ui::DrawBox(8, 70);
  ui::WriteCentered("Directory Path Utilities", 9, ui::kStyleBright);
  int choice = 1;
  do {
    ProgramState.Directory = platform::CurrentDirectory();
    ShowCurrentDirectory();
    std::string s = ProgramState.Directory.Str();

    ui::DrawBarMenu(DirectoryMenu(), kBarRow, choice);
    ui::ChooseFromBar(DirectoryMenu(), kBarRow, choice);
    // Esc here means the same as Enter on the highlighted choice.
    ProgramState.EscapePressed = false;

    ui::WriteAt(std::string(39, ' '), 13, 10, ui::kStyleNormal);
    if (RunDirectoryChoice(choice, s) != 0) ReportPathError(s);
  } while (choice != kChoiceQuit);
}

void ChangeDataFileName() {
  std::string s = ProgramState.DataName.Str();
  std::string current = "Current Data  File Name is ";
  current += ProgramState.DataName.View();
  ui::WriteAt(current, 10, 10, ui::kStyleBright);
  ui::InputString(s, ui::kStyleHighlight, 12, "Desired Data  File Name: ", 11, 10,
                  "Enter desired name for Data File without extension", 23, 10);
  s = platform::CountedString<64>(s).Str();
  if (s.empty()) return;
  std::size_t dot = s.find('.');
  if (dot != std::string::npos) s.erase(dot);
  ProgramState.DataName = s;
}

void ListDirectory() {
  ProgramState.Directory = platform::CurrentDirectory();
  std::string dir = ProgramState.Directory.Str();
  platform::CountedString<64> mask = dir + (!dir.empty() && dir.back() == '\\' ? "*.*" : "\\*.*");

  std::string current = "Current Directory is ";
  current += dir;
  ui::WriteAt(ui::FitToColumns(current, 10, platform::kScreenCols), 10, 10, ui::kStyleBright);
  std::string text = mask.Str();
  ui::InputString(text, ui::kStyleHighlight, 12, "Desired Directory Mask: ", 11, 10,
                  "Enter desired file mask for Drive:\\Dir\\FileMask", 23, 10);
  mask = text;
  text = mask.Str();
  if (text.empty()) {
    text = "*.*";
  } else if (text.back() == ':' || text.back() == '\\') {
    text += "*.*";
  }
  mask = text;

  std::vector<platform::DirEntry> entries;
  // Any failure of the search (no match, no such path or drive) lists nothing.
  if (platform::FindEntries(mask.View(), entries) != 0) entries.clear();

  int count = 0;
  for (const platform::DirEntry& e : entries) {
    if (count % kEntriesPerPage == 0) {
      if (count > 0) ui::WaitAnyKey();
      if (ProgramState.EscapePressed) {
        ProgramState.EscapePressed = false;
        return;
      }
      StartListingPage(mask.View());
    }
    platform::MoveCursor(platform::CursorRow(), kListCol);
    platform::WriteText(FormatEntryLine(e));
    platform::WriteText("\r\n");
    ++count;
  }
  WriteFreeSpace();
  ui::WaitAnyKey();
}

}  // namespace disk
