// Path splitting and the current drive.
#include "disk/path_parts.h"

#include <string>

#include "platform/dosfs.h"
#include "ui/screen.h"

namespace disk {

// Takes a DOS path apart from its right end: the extension goes first, then the name, and what is
// left is the directory. SplitPath needs that order because TakeName also stops at a dot: with the
// extension still in place, "C:\A.TXT" would give the name "TXT". The current drive is shown as a
// letter by counting up from 'A'.
platform::CountedString<4> TakeExtension(platform::CountedString<66>& path) {
  std::string text = path.Str();
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == '\\') break;
    if (text[i] == '.') {
      // The whole extension leaves the path, even one longer than the 4 characters kept.
      platform::CountedString<4> ext = ui::UpperStr(text.substr(i));
      path = text.substr(0, i);
      return ext;
    }
  }
  return {};
}

platform::CountedString<8> TakeName(platform::CountedString<66>& path) {
  std::string text = path.Str();
  for (std::size_t i = text.size(); i-- > 1;) {
    char c = text[i];
    if (c == '\\' || c == '.' || c == ':') {
      platform::CountedString<8> name = ui::UpperStr(text.substr(i + 1));
      path = text.substr(0, i + 1);
      return name;
    }
  }
  return {};
}

PathParts SplitPath(platform::CountedString<66> path) {
  PathParts parts;
  parts.Ext = TakeExtension(path);
  parts.Name = TakeName(path);
  // The name is empty without a separator or when the path ends in one.
  if (parts.Name.Empty()) {
    parts.Name = ui::UpperStr(path.View());
  } else {
    parts.Dir = ui::UpperStr(path.View());
  }
  return parts;
}

platform::CountedString<2> GetCurrentDrive() {
  std::string drive(1, static_cast<char>('A' + platform::CurrentDrive()));
  drive += ':';
  return drive;
}

void SetCurrentDrive(std::uint8_t drive) { platform::SetCurrentDrive(drive); }

}  // namespace disk
