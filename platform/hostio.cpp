#include "platform/hostio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {

namespace {

FaultInjector injector;

// Returns true (with errno set) when the call must fail.
bool Inject(IoOp op, const std::string& what) {
  if (!injector) return false;
  int err = injector(op, what);
  if (err == 0) return false;
  errno = err;
  return true;
}

std::string FdName(int fd) { return "fd:" + std::to_string(fd); }

}  // namespace

int IoOpen(const std::string& hostPath, int flags, mode_t mode) {
  if (Inject(IoOp::Open, hostPath)) return -1;
  int fd;
  do {
    fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t IoPread(int fd, void* buf, std::size_t n, off_t offset) {
  if (Inject(IoOp::Read, FdName(fd))) return -1;
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

ssize_t IoPwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  if (Inject(IoOp::Write, FdName(fd))) return -1;
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return done ? static_cast<ssize_t>(done) : -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

ssize_t IoRead(int fd, void* buf, std::size_t n) {
  if (Inject(IoOp::Read, FdName(fd))) return -1;
  ssize_t r;
  do {
    r = ::read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  return r;
}

ssize_t IoWrite(int fd, const void* buf, std::size_t n) {
  if (Inject(IoOp::Write, FdName(fd))) return -1;
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::write(fd, static_cast<const char*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return done ? static_cast<ssize_t>(done) : -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

int IoClose(int fd) {
  if (Inject(IoOp::Close, FdName(fd))) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return ::close(fd);
}

int IoFsync(int fd) {
  if (Inject(IoOp::Commit, FdName(fd))) return -1;
  int r;
  do {
    r = ::fsync(fd);
  } while (r < 0 && errno == EINTR);
  return r;
}

int IoFtruncate(int fd, off_t length) {
  if (Inject(IoOp::Truncate, FdName(fd))) return -1;
  return ::ftruncate(fd, length);
}

off_t IoFileSize(int fd) {
  if (Inject(IoOp::Stat, FdName(fd))) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

int IoMkdir(const std::string& hostPath) {
  if (Inject(IoOp::MakeDir, hostPath)) return -1;
  return ::mkdir(hostPath.c_str(), 0755);
}

int IoRmdir(const std::string& hostPath) {
  if (Inject(IoOp::RemoveDir, hostPath)) return -1;
  return ::rmdir(hostPath.c_str());
}

void SetFaultInjector(FaultInjector i) { injector = std::move(i); }

FaultInjector FailNth(IoOp op, long nth, int err, bool sticky) {
  auto count = std::make_shared<long>(0);
  return [=](IoOp o, const std::string&) {
    if (o != op) return 0;
    long n = ++*count;
    if (n == nth || (sticky && n > nth)) return err;
    return 0;
  };
}

}  // namespace platform
