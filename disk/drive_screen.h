// The "CHANGE DEFAULT DRIVE" screen of the utilities menu: selects the current drive of
// the file system and records it, with that drive's current directory, in ProgramState.
#pragma once

namespace disk {

// Asks for a drive letter at row 13 over the utilities screen (which it does not clear)
// and makes that drive current. Afterwards ProgramState.Drive holds the typed letter and
// a colon, and ProgramState.Directory the current directory of the drive that is current
// (an unmapped drive leaves the file system's drive as it was). Esc or an empty entry
// keeps the current drive; anything but a letter asks again. The caller reopens the
// catalog files.
void ChangeDefaultDrive();

}  // namespace disk
