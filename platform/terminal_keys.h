// The terminal's keys as the PC keyboard delivers them: what ncursesw reads is turned into
// the bytes of the keyboard queue, a character code for a plain key and a 0 followed by
// the PC's scan code for an extended one.
#pragma once

#include <string>

namespace platform {

// The one code a typed character arrives as when code page 437 has no code for it that
// is safe to deliver. No key table acts on it, and fields take only 32 to 126.
constexpr int kInertKey = 255;

// Binds the xterm sequences of the arrow, editing and function keys held with Shift, Ctrl
// or Alt (ESC [ 1 ; m X and ESC [ n ; m ~), and the terminal description's own strings
// for the modified arrow and editing keys, to key codes of their own that TranslateKey
// knows, so that each arrives as one key whatever the terminal description lists. Needs
// the running ncurses screen.
void DefineModifiedKeys();

// Translates one input of ncurses' wget_wch (`functionKey` for KEY_CODE_YES) into the key
// bytes of the keyboard queue:
// - Enter 13, every Backspace 8, control keys and printable ASCII as they are;
// - arrows, Home, End, PgUp, PgDn, Ins, Del and F1 to F12 as 0 and the PC's scan code,
//   with Ctrl or Alt held as 0 and the scan code of that form (Ctrl-Right 116, Alt-Up
//   152, Ctrl-F1 94, F11 133, F12 134); with Shift held the arrow and editing keys are
//   the plain ones, as on the PC, and Shift-F1 to Shift-F12 have their own codes;
//   Shift-Tab 0 15, the keypad's centre 0 76, Ctrl-@ or Ctrl-Space (NUL) 0 3;
// - a character beyond ASCII (a Unicode code point) as one byte: its code-page-437 code
//   when that code is above 127 and is not the code of an extended key that a key table
//   acts on (Home to Del: 199, 200, 201, 203, 205, 207 to 211), as for é 130, £ 156 or
//   ½ 171; every other character, a box-drawing one like ═ (205, the code of Right)
//   among them, as kInertKey.
// Returns false for input that is no key (a resize, the mouse, an unknown function key).
bool TranslateKey(bool functionKey, unsigned code, std::string& bytes);

}  // namespace platform
