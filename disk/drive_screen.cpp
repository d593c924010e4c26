// The default drive screen.
#include "disk/drive_screen.h"

namespace disk {

void ChangeDefaultDrive() {}

}  // namespace disk
