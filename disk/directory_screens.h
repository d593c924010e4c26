// The utility screens for directories: making, removing and changing directories, the
// base name of the catalog files, and a paged listing of a directory by mask.
#pragma once

namespace disk {

// The "Directory Path Utilities" screen with its Make New / Remove Existing / Change
// Current / Quit bar. Every failed operation shows the error line on row 1 and waits for
// Enter. On return ProgramState.Directory is the current directory of the current drive;
// ProgramState.Drive is left alone. The caller reopens the catalog files.
void DirectoryUtilities();

// Asks for a new base name of the catalog files over the utilities screen. A non-empty
// entry is cut in front of its first "." and to 8 characters and stored, in the case it
// was typed, in ProgramState.DataName; an empty entry keeps the name.
void ChangeDataFileName();

// Asks for a mask (pre-filled with the current directory and "*.*") and lists the matching
// entries 20 to a page, pausing between pages (Esc at a pause ends the listing), then the
// free space of the current drive and a final pause. Sets ProgramState.Directory to the
// current directory of the current drive first; changes nothing on disk.
void ListDirectory();

}  // namespace disk
