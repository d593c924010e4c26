// The directory, data file name and directory listing screens.
#include "disk/directory_screens.h"

namespace disk {

void DirectoryUtilities() {}
void ChangeDataFileName() {}
void ListDirectory() {}

}  // namespace disk
