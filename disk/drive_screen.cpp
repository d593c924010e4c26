// The default drive screen of the utilities menu.
#include "disk/drive_screen.h"

#include <string>

#include "disk/path_parts.h"
#include "platform/dosfs.h"
#include "store/program_state.h"
#include "ui/editor.h"
#include "ui/screen.h"

namespace disk {

void ChangeDefaultDrive() {
  for (;;) {
    std::string d = GetCurrentDrive().Str();
    ui::WriteAt("Current Default Drive is ", 11, 10, ui::kStyleNormal);
    ui::WriteAt(d, 11, 35, ui::kStyleBright);
    ui::InputString(d, ui::kStyleHighlight, 2, "Enter desired default drive: ", 13, 10,
                    "CHANGE DEFAULT DRIVE", 23, 10);
    // An emptied field names no drive; it keeps the current one, as Esc does.
    if (d.empty()) d = GetCurrentDrive().Str();
    char letter = ui::UpperStr(d.substr(0, 1))[0];
    if (letter >= 'A' && letter <= 'Z') {
      SetCurrentDrive(static_cast<std::uint8_t>(letter - 'A'));
      app::ProgramState.Drive = std::string(1, letter) + ":";
      app::ProgramState.Directory = platform::CurrentDirectory();
      return;
    }
  }
}

}  // namespace disk
