// Start-up settings of ProgramState.
#include "app/startup_settings.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "disk/path_parts.h"
#include "platform/dosfs.h"
#include "store/program_state.h"
#include "ui/screen.h"

namespace app {

namespace {

constexpr std::size_t kPathLength = 64;

// The argument as a DOS path: a host path ("/home/ann/coll.dat") lies on drive Z:, whose
// root is the host's, and "/" is taken as the separator it is on the host.
std::string ReadArgumentPath(std::string arg) {
  bool hostPath = !arg.empty() && arg.front() == '/';
  std::replace(arg.begin(), arg.end(), '/', '\\');
  return hostPath ? "Z:" + arg : arg;
}

std::string Cut(std::string text) {
  if (text.size() > kPathLength) text.resize(kPathLength);
  return text;
}

}  // namespace

bool FitCatalogArgument(std::string& arg, std::string& error) {
  std::string path = ReadArgumentPath(arg);
  std::string full =
      path.find(':') == std::string::npos ? disk::GetCurrentDrive().Str() + path : path;
  if (full.size() <= kPathLength) return true;
  std::size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return true;  // one name: cut as a DOS name is
  std::string dir = path.substr(0, slash + 1);
  std::string file = path.substr(slash + 1);
  std::string host;
  std::error_code ec;
  if (platform::ResolvePath(dir, host) != 0 || !std::filesystem::is_directory(host, ec)) {
    error = "the directory of the catalog " + arg + " does not exist";
    return false;
  }
  int drive = platform::MapFreeDrive(host);
  if (drive < 0) {
    error = "the directory of the catalog " + arg +
            " is longer than a catalog path may be (64 characters) and no drive letter is "
            "free to stand for it: map it to one with CORVINAL_DRIVES (for example "
            "CORVINAL_DRIVES=\"D=" +
            host + "\") and name the catalog D:\\" + file;
    return false;
  }
  arg = std::string(1, static_cast<char>('A' + drive)) + ":\\" + file;
  return true;
}

void LoadStartupSettings(int argc, char** argv) {
  ProgramStateRec& s = ProgramState;
  s.NewEntryMode = false;
  s.FilesOpen = false;
  s.AlternateMode = false;
  s.EscapePressed = false;
  s.Drive = disk::GetCurrentDrive();
  s.Directory = platform::CurrentDirectory();
  s.DataName = "StampFil";
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return;

  std::string arg = argv[1];
  bool hostPath = !arg.empty() && arg.front() == '/';
  std::string p = Cut(ui::UpperStr(ReadArgumentPath(arg)));
  std::size_t colon = p.find(':');
  if (colon != std::string::npos && colon > 0) {
    s.Drive = std::string{p[colon - 1], ':'};
  } else {
    s.Drive = disk::GetCurrentDrive();
    // With nothing in front of the colon (":COLL") the current drive's letter fills the
    // gap, so the argument reads as "C:COLL".
    p = Cut(colon == 0 ? s.Drive.Str().substr(0, 1) + p : s.Drive.Str() + p);
  }
  if (!p.empty() && p.back() == '\\') p = Cut(p + s.DataName.Str() + ".DAT");
  if (!p.empty() && p.back() == ':') p = Cut(p + s.DataName.Str() + ".DAT");
  // A host path's directories often hold a dot ("/home/ann.lee/coll.dat"): there only the
  // file name's own extension is replaced, or the catalog would land in another directory.
  std::size_t from = hostPath ? p.rfind('\\') : 0;
  std::size_t dot = p.find('.', from == std::string::npos ? 0 : from);
  if (dot != std::string::npos) p = Cut(p.substr(0, dot) + ".DAT");

  disk::PathParts parts = disk::SplitPath(p);
  std::string dir = parts.Dir.Str();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  s.Directory = dir;
  s.DataName = parts.Name;
}

}  // namespace app
