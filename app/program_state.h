// Program-wide settings and flags, written by the shell, the listing actions and utilities.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

namespace app {

struct ProgramStateRec {
  platform::CountedString<2> Drive;       // "C:"
  platform::CountedString<64> Directory;  // "C:\STAMPS" or "C:\STAMPS\"
  platform::CountedString<8> DataName = "StampFil";
  bool FilesOpen = false;
  bool NewEntryMode = false;
  bool AlternateMode = false;
  bool EscapePressed = false;
  std::int16_t ColorScreen = 3;  // 0 monochrome styles, otherwise colour
  std::int16_t StartVideoMode = 3;
};

// One instance for the whole run. Written by: start-up (app), the screens that set
// EscapePressed (ui), the listing actions (catalog), the utilities (exchange, disk).
extern ProgramStateRec ProgramState;

}  // namespace app
