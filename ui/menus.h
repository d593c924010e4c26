// The key reader, the framed box, the numbered vertical menu and the one-line bar menu.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// Key codes returned by ReadKeyCode for extended keys: 128 + scan code.
constexpr int kKeyHome = 199, kKeyUp = 200, kKeyPgUp = 201, kKeyLeft = 203, kKeyRight = 205;
constexpr int kKeyEnd = 207, kKeyDown = 208, kKeyPgDn = 209, kKeyIns = 210, kKeyDel = 211;
constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeyBackspace = 8;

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
