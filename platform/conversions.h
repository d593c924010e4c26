// The program's two readings of number text: the integer conversion (decimal or "$" hex,
// with the position where it stopped) and the real conversion. Pure functions, shared by
// the field editor, the catalog key builder and the text import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/real6.h"

namespace platform {

struct IntConversion {
  bool ok = false;         // at least one digit and nothing behind the number
  std::int32_t value = 0;  // 0 whenever ok is false
  int stop = 1;            // 1-based position of the first character not taken; on success
                           // and when the text ends before any digit, length + 1
};

// Skips leading blanks, takes one optional "+" or "-", then decimal digits or "$" and
// hexadecimal digits (either case). A digit that would take the value past the signed
// 32-bit maximum (decimal) or push a bit out of 32 bits (hex) stops the conversion there.
// A "-" negates the value, wrapping like 32-bit arithmetic.
IntConversion ConvertInteger(std::string_view text);

struct RealConversion {
  bool ok = false;
  Real6 value;  // zero whenever ok is false
};

// Skips leading blanks, then needs exactly: an optional sign, one or more digits,
// optionally "." and one or more digits, optionally "E"/"e" and an optionally signed whole
// number; nothing may follow. Fails as well when the number lies beyond the Real6 range
// (one too small for it becomes zero). Independent of the host's locale.
RealConversion ConvertReal(std::string_view text);
// The same into value (zero when the text is no number), returning ok, for a text with at
// least 16 bytes readable from its start (a field inside a line buffer with room behind
// it), without copying it first.
bool ConvertRealPadded(std::string_view text, Real6& value);

// A plain decimal: blanks, an optional sign, digits, optionally "." and digits, nothing
// else (the usual number field), of at most kPlainDecimalLimit characters.
constexpr std::size_t kPlainDecimalLimit = 15;
struct PlainDecimal {
  std::uint64_t digits = 0;  // all its digits as one whole number
  int decimals = 0;          // how many of them stand behind the point
  bool negative = false;     // the sign was "-"
};
// Reads text[0, n) as a plain decimal, looking at all characters at once rather than one
// after the other; false for any other text. 16 bytes from text on must be readable.
bool ReadPlainDecimal(const char* text, std::size_t n, PlainDecimal& number);
// The same conversion the general way, every number through from_chars: what ConvertReal
// gives quicker for the plain decimals of fields and files, and what it is checked against.
RealConversion ConvertRealInFull(std::string_view text);

}  // namespace platform
