// The key reader, the framed box, the numbered vertical menu and the one-line bar menu.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"

namespace ui {

// Key codes returned by ReadKeyCode: a plain key's character code, or for an extended key
// kExtendedKey + its scan code.
constexpr int kExtendedKey = platform::kExtendedCode;
constexpr int kKeyHome = kExtendedKey + platform::kScanHome,
              kKeyUp = kExtendedKey + platform::kScanUp,
              kKeyPgUp = kExtendedKey + platform::kScanPgUp,
              kKeyLeft = kExtendedKey + platform::kScanLeft,
              kKeyRight = kExtendedKey + platform::kScanRight;
constexpr int kKeyEnd = kExtendedKey + platform::kScanEnd,
              kKeyDown = kExtendedKey + platform::kScanDown,
              kKeyPgDn = kExtendedKey + platform::kScanPgDn,
              kKeyIns = kExtendedKey + platform::kScanIns,
              kKeyDel = kExtendedKey + platform::kScanDel;
constexpr int kKeyEnter = platform::kCharEnter, kKeyEsc = platform::kCharEsc,
              kKeyBackspace = platform::kCharBackspace;

struct VerticalMenu {
  std::int16_t Count = 0;  // 1..14
  std::int16_t BoxWidth = 0;
  char Keys[15] = {};     // 1..14
  std::string Items[15];  // 1..14
  std::string Title;
  std::string Prompt;
};

struct BarMenu {
  std::int16_t Count = 0;  // 1..8
  std::string Items[9];    // 0 is the label
  std::int16_t Cols[9] = {};
  std::string Descs[9];
};

int ReadKeyCode();
void DrawBox(int height, int width);
void DrawVerticalMenu(const VerticalMenu& menu);
void ChooseFromMenu(const VerticalMenu& menu, char& choice);
void DrawBarMenu(const BarMenu& menu, int row, int current);
void ChooseFromBar(const BarMenu& menu, int row, int& current);

}  // namespace ui
