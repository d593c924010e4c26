#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/hostio.h"

namespace platform {

namespace {

// Where execvp would look when PATH is not set.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The full path of a program found on PATH, or "".
std::string FindOnPath(const std::string& program) {
  const char* env = std::getenv("PATH");
  std::string path = (env != nullptr && *env != '\0') ? env : kDefaultSearchPath;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir.assign(1, '.');
    std::string candidate = dir + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

int WriteErrorCode(int err) {
  int code = DosErrorFromErrno(err, true);
  return code != 0 ? code : kDosWriteError;
}

// Starts argv[0] with a pipe on its standard input; the print command's own output would
// land on the terminal the program is drawing on, so it goes to /dev/null.
int StartCommand(Printer& p, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return DosErrorFromErrno(errno);
  int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    int code = DosErrorFromErrno(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    if (devNull >= 0) ::close(devNull);
    return code != 0 ? code : kDosNoMemory;
  }
  if (pid == 0) {
    // Child: only async-signal-safe calls until exec.
    ::dup2(fds[0], 0);
    if (devNull >= 0) {
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
    }
    // The catalog files and their lock must not live on in a spooler that outlasts us.
    ::close_range(3, ~0U, 0);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[0]);
  if (devNull >= 0) ::close(devNull);
  p.fd = fds[1];
  p.pid = pid;
  return 0;
}

}  // namespace

int PrinterOpen(Printer& p) {
  if (PrinterIsOpen(p)) PrinterClose(p);
  p = Printer{};
  const char* env = std::getenv(kPrinterVariable);
  std::string setting = env != nullptr ? env : "";
  int code = 0;
  if (!setting.empty() && setting[0] == '|') {
    std::string command = setting.substr(1);
    if (command.find_first_not_of(" \t") == std::string::npos) {
      code = kDosFileNotFound;
    } else {
      code = StartCommand(p, {"/bin/sh", "-c", command});
    }
  } else if (!setting.empty()) {
    int fd = IoOpen(setting, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      code = DosErrorFromErrno(errno, true);
      if (code == 0) code = kDosAccessDenied;
    } else {
      p.fd = fd;
    }
  } else {
    std::string program = FindOnPath("lpr");
    if (program.empty()) program = FindOnPath("lp");
    code = program.empty() ? kDosFileNotFound : StartCommand(p, {program});
  }
  p.error = code;
  return code;
}

void PrinterWrite(Printer& p, std::string_view bytes) {
  if (p.fd < 0) {
    if (p.error == 0) p.error = kDosInvalidHandle;
    return;
  }
  if (p.error != 0 || bytes.empty()) return;
  // A print command that has gone away must fail the write, not kill the program.
  struct sigaction ignore = {};
  struct sigaction old = {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old);
  ssize_t n = IoWrite(p.fd, bytes.data(), bytes.size());
  int err = errno;
  ::sigaction(SIGPIPE, &old, nullptr);
  if (n < 0) {
    p.error = WriteErrorCode(err);
  } else if (static_cast<std::size_t>(n) != bytes.size()) {
    p.error = kDosWriteError;
  }
}

int PrinterClose(Printer& p) {
  if (p.fd >= 0) {
    if (IoClose(p.fd) != 0 && p.error == 0) p.error = WriteErrorCode(errno);
    p.fd = -1;
  }
  if (p.pid > 0) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(p.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    bool ok = r == p.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && p.error == 0) p.error = kDosWriteError;
    p.pid = -1;
  }
  return p.error;
}

bool PrinterIsOpen(const Printer& p) { return p.fd >= 0; }

}  // namespace platform
