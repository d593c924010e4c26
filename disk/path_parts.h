// Taking a DOS path apart into directory, name and extension, and the current drive of
// the file system as the program shows it ("C:").
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

namespace disk {

// A path split by SplitPath; every part upper case.
struct PathParts {
  platform::CountedString<64> Dir;  // drive, colon and directories with the final "\"
  platform::CountedString<8> Name;  // the file name without its extension
  platform::CountedString<4> Ext;   // the extension with its dot
};

// Removes the extension (from the last "." behind the last "\") from path and returns it,
// cut to 4 characters and upper-cased; without one returns "" and leaves path alone.
platform::CountedString<4> TakeExtension(platform::CountedString<66>& path);

// Removes the name behind the last "\", "." or ":" (the first character never counts as
// one) from path, so path ends with that separator, and returns it cut to 8 characters
// and upper-cased; without a separator returns "" and leaves path alone.
platform::CountedString<8> TakeName(platform::CountedString<66>& path);

// Splits path (cut to 66 characters). When no name is found the whole rest is the name
// (cut to 8) and Dir stays empty: "C:" gives Name "C:".
PathParts SplitPath(platform::CountedString<66> path);

// The file system's current drive as its letter and a colon.
platform::CountedString<2> GetCurrentDrive();

// Makes drive (0 = A) current; a drive that does not exist is ignored without a word.
void SetCurrentDrive(std::uint8_t drive);

}  // namespace disk
