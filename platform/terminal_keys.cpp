#include "platform/terminal_keys.h"

#include <iterator>

#include "platform/cp437.h"
#include "platform/keyboard.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

namespace platform {

namespace {

// Scan codes of keys without a modified form here.
constexpr int kScanCtrlAt = 3;  // Ctrl-@, sent by terminals for Ctrl-Space too
constexpr int kScanShiftTab = 15;
constexpr int kScanCentre = 76;     // the keypad's 5 without Num Lock
constexpr unsigned kDelByte = 127;  // what the Backspace key of many terminals sends

// The PC's extended keys that a terminal can send with a modifier, with the scan code of
// each form and the final part of the xterm sequence for it: ESC [ 1 ; m <final>, or
// ESC [ <number> ; m ~ when the final is "~".
enum Form { kPlain, kShift, kCtrl, kAlt };
struct ExtendedKey {
  int number;
  char final;
  int scan[4];       // by Form
  const char* caps;  // the terminal description's name of its modified forms, or null
};
constexpr ExtendedKey kExtendedKeys[] = {
    {1, 'A', {kScanUp, kScanUp, 141, 152}, "kUP"},
    {1, 'B', {kScanDown, kScanDown, 145, 160}, "kDN"},
    {1, 'D', {kScanLeft, kScanLeft, 115, 155}, "kLFT"},
    {1, 'C', {kScanRight, kScanRight, 116, 157}, "kRIT"},
    {1, 'H', {kScanHome, kScanHome, 119, 151}, "kHOM"},
    {1, 'F', {kScanEnd, kScanEnd, 117, 159}, "kEND"},
    {5, '~', {kScanPgUp, kScanPgUp, 132, 153}, "kPRV"},
    {6, '~', {kScanPgDn, kScanPgDn, 118, 161}, "kNXT"},
    {2, '~', {kScanIns, kScanIns, 146, 162}, "kIC"},
    {3, '~', {kScanDel, kScanDel, 147, 163}, "kDC"},
    {1, 'P', {kScanF1, 84, 94, 104}, nullptr},  // F1 to F4
    {1, 'Q', {kScanF1 + 1, 85, 95, 105}, nullptr},
    {1, 'R', {kScanF1 + 2, 86, 96, 106}, nullptr},
    {1, 'S', {kScanF1 + 3, 87, 97, 107}, nullptr},
    {15, '~', {kScanF1 + 4, 88, 98, 108}, nullptr},  // F5 to F10
    {17, '~', {kScanF1 + 5, 89, 99, 109}, nullptr},
    {18, '~', {kScanF1 + 6, 90, 100, 110}, nullptr},
    {19, '~', {kScanF1 + 7, 91, 101, 111}, nullptr},
    {20, '~', {kScanF1 + 8, 92, 102, 112}, nullptr},
    {21, '~', {kScanF1 + 9, 93, 103, 113}, nullptr},
    {23, '~', {133, 135, 137, 139}, nullptr},  // F11
    {24, '~', {134, 136, 138, 140}, nullptr},  // F12
};
constexpr int kFirstFunctionKey = 10;  // F1's place in kExtendedKeys
constexpr int kExtendedKeyCount = static_cast<int>(std::size(kExtendedKeys));

// xterm's modifier parameter m is 1 + the sum of Shift 1, Alt 2 and Ctrl 4. The PC has one
// code per key and form; of two modifiers Alt counts before Ctrl, and Ctrl before Shift.
constexpr int kModifiers = 8;  // m from 2 to 8
Form FormOf(int m) {
  int bits = m - 1;
  if (bits & 2) return kAlt;
  if (bits & 4) return kCtrl;
  return kShift;
}

// The key codes given to the modified keys, above every code ncurses hands out itself:
// one per key and modifier parameter.
constexpr unsigned kModifiedKeyBase = 0x1000;
unsigned ModifiedKeyCode(int key, int m) {
  return kModifiedKeyBase + static_cast<unsigned>(key * kModifiers + m);
}

// The extended codes (128 + scan code) that some key table acts on; a typed character
// with one of these code-page-437 codes would work as that key.
bool ActedOnAsExtendedKey(int code) {
  for (int scan : {kScanHome, kScanUp, kScanPgUp, kScanLeft, kScanRight, kScanEnd, kScanDown,
                   kScanPgDn, kScanIns, kScanDel}) {
    if (code == kExtendedCode + scan) return true;
  }
  return false;
}

void Bind(const char* sequence, unsigned code) {
  define_key(sequence, 0);  // whatever the terminal description bound it to goes
  define_key(sequence, static_cast<int>(code));
}

bool Extended(int scan, std::string& bytes) {
  bytes.assign(1, static_cast<char>(kExtendedPrefix));
  bytes.push_back(static_cast<char>(scan));
  return true;
}

bool TranslateFunctionKey(unsigned code, std::string& bytes) {
  if (code >= kModifiedKeyBase &&
      code < kModifiedKeyBase + static_cast<unsigned>(kExtendedKeyCount * kModifiers)) {
    unsigned index = code - kModifiedKeyBase;
    int m = static_cast<int>(index % kModifiers);
    if (m < 2) return false;
    return Extended(kExtendedKeys[index / kModifiers].scan[FormOf(m)], bytes);
  }
  for (int n = 1; n <= 12; ++n) {
    if (code == static_cast<unsigned>(KEY_F(n)))
      return Extended(kExtendedKeys[kFirstFunctionKey + n - 1].scan[kPlain], bytes);
  }
  switch (code) {
    case KEY_UP:
    case KEY_SR:  // Shift-Up
      return Extended(kScanUp, bytes);
    case KEY_DOWN:
    case KEY_SF:  // Shift-Down
      return Extended(kScanDown, bytes);
    case KEY_LEFT:
    case KEY_SLEFT:
      return Extended(kScanLeft, bytes);
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return Extended(kScanRight, bytes);
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:
    case KEY_FIND:
      return Extended(kScanHome, bytes);
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
    case KEY_SELECT:
      return Extended(kScanEnd, bytes);
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:
      return Extended(kScanPgUp, bytes);
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:
      return Extended(kScanPgDn, bytes);
    case KEY_IC:
    case KEY_SIC:
      return Extended(kScanIns, bytes);
    case KEY_DC:
    case KEY_SDC:
      return Extended(kScanDel, bytes);
    case KEY_B2:
      return Extended(kScanCentre, bytes);
    case KEY_BTAB:
      return Extended(kScanShiftTab, bytes);
    case KEY_ENTER:
      bytes.assign(1, static_cast<char>(kCharEnter));
      return true;
    case KEY_BACKSPACE:
      bytes.assign(1, static_cast<char>(kCharBackspace));
      return true;
    default:
      return false;
  }
}

}  // namespace

void DefineModifiedKeys() {
  for (int key = 0; key < kExtendedKeyCount; ++key) {
    const ExtendedKey& k = kExtendedKeys[key];
    for (int m = 2; m <= kModifiers; ++m) {
      const std::string sequence =
          "\x1b[" + std::to_string(k.number) + ";" + std::to_string(m) + k.final;
      Bind(sequence.c_str(), ModifiedKeyCode(key, m));
      if (!k.caps) continue;
      // A terminal description may know the same key by a sequence of its own.
      std::string cap = k.caps + std::to_string(m);
      const char* own = tigetstr(cap.c_str());
      if (own != nullptr && own != reinterpret_cast<char*>(-1) && *own != '\0')
        Bind(own, ModifiedKeyCode(key, m));
    }
  }
}

bool TranslateKey(bool functionKey, unsigned code, std::string& bytes) {
  if (functionKey) return TranslateFunctionKey(code, bytes);
  if (code == '\r' || code == '\n') {
    bytes.assign(1, static_cast<char>(kCharEnter));
    return true;
  }
  if (code == '\b' || code == kDelByte) {
    bytes.assign(1, static_cast<char>(kCharBackspace));
    return true;
  }
  // The PC delivers Ctrl-@ as an extended key, and a lone NUL would start one falsely.
  if (code == 0) return Extended(kScanCtrlAt, bytes);
  if (code < kDelByte) {
    bytes.assign(1, static_cast<char>(code));
    return true;
  }
  // One key for the whole character, never a 0 and a scan code, never a key that acts.
  int cp437 = UnicodeToCp437High(static_cast<char32_t>(code));
  if (cp437 < 0 || ActedOnAsExtendedKey(cp437)) cp437 = kInertKey;
  bytes.assign(1, static_cast<char>(cp437));
  return true;
}

}  // namespace platform
