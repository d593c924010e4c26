// Code page 437, the PC's character set, shown on a terminal: the full 256-entry table
// to Unicode, and ASCII stand-ins for line and block characters where Unicode is not shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character a code-page-437 byte shows as. 0 shows as a blank, 1 to 31 and 127
// as the PC's glyphs (smileys, arrows, the house), box and block characters as such.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code above 127 that shows as the Unicode character, or -1 when no such code does.
int UnicodeToCp437High(char32_t u);

// The same character as UTF-8 bytes.
std::string Cp437ToUtf8(std::uint8_t code);

// A host file name (UTF-8) in code page 437 for the screen: printable ASCII as it is, every
// other character as its code-page-437 code where it has one (é 130), and as `marker` where
// it has none, for a control character and for each byte that is not valid UTF-8.
std::string HostNameToCp437(std::string_view name, char marker);

// An ASCII character for a terminal without a UTF-8 locale: printable ASCII as it is,
// horizontal lines "-", vertical lines "|", corners, tees and crosses "+", shades and the
// full block "#", half blocks "=", every other glyph "?", and 0 a blank.
char Cp437ToAscii(std::uint8_t code);

}  // namespace platform
