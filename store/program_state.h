// The program-wide state every layer may read: the settings record and the three handles of
// the open catalog. Declared here, below every screen, so that no lower layer has to include
// the shell; the shell (app/) owns them: it sets them up at start-up, and only
// app/catalog_files.cpp opens and closes the handles.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"
#include "store/data_file.h"
#include "store/index_file.h"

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

// The open catalog; opened and closed only by app/catalog_files.cpp, read and written
// through the store by the listing actions, reports, exchange and the index rebuild.
extern store::DataFile DataFile;         // ".DAT", records of catalog::kStampRecSize bytes
extern store::IndexFile PrimaryIndex;    // ".IN1", keys of CatType, CatNumber, CatVariety
extern store::IndexFile AlternateIndex;  // ".IN2", keys of AltType, AltNumber, AltVariety

}  // namespace app
