#include "platform/hostio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace platform {

namespace {

FaultInjector injector;
IoTracer tracer;

void Trace(IoEventKind kind, int fd, const std::string& path = {}, off_t offset = 0,
           const void* data = nullptr, std::size_t size = 0, int flags = 0,
           const std::string& target = {}) {
  if (!tracer) return;
  IoEvent e{kind, fd, path, target, flags, offset, data, size};
  tracer(e);
}

int DataSyncNow(int fd) {
  int r;
  do {
    r = ::fdatasync(fd);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Returns true (with errno set) when the call must fail.
bool Inject(IoOp op, const std::string& what) {
  if (!injector) return false;
  int err = injector(op, what);
  if (err == 0) return false;
  errno = err;
  return true;
}

std::string FdName(int fd) { return "fd:" + std::to_string(fd); }

int backgroundFd = -1;  // the descriptor of the commit begun by IoDataSyncStart
int backgroundInjected = 0;
bool backgroundWritten = false;  // the descriptor was written since that commit began

}  // namespace

int IoOpen(const std::string& hostPath, int flags, mode_t mode) {
  if (Inject(IoOp::Open, hostPath)) return -1;
  int fd;
  do {
    fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) Trace(IoEventKind::Open, fd, hostPath, 0, nullptr, 0, flags);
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
  if (fd == backgroundFd) backgroundWritten = true;
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      if (done) Trace(IoEventKind::Write, fd, {}, offset, buf, done);
      return done ? static_cast<ssize_t>(done) : -1;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  Trace(IoEventKind::Write, fd, {}, offset, buf, done);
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
  Trace(IoEventKind::Close, fd);
  return ::close(fd);
}

int IoFsync(int fd) {
  if (Inject(IoOp::Commit, FdName(fd))) return -1;
  int r;
  do {
    r = ::fsync(fd);
  } while (r < 0 && errno == EINTR);
  if (r == 0) Trace(IoEventKind::Sync, fd);
  return r;
}

int IoDataSync(int fd) {
  if (Inject(IoOp::Commit, FdName(fd))) return -1;
  int r = DataSyncNow(fd);
  if (r == 0) Trace(IoEventKind::Sync, fd);
  return r;
}

int IoCommitIfFile(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return IoDataSync(fd);
}

void IoStartWriteback(int fd) {
  // Refused for what is not a file (ESPIPE, EINVAL); an error of the writing itself stays
  // for the commit to report.
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

namespace {

// Threads that wait for a commit to do, kept from one commit to the next (starting one per
// commit costs more than the wait on the disk saves). A process forked from this one has
// none of them: it starts its own.
class SyncWorkers {
 public:
  // Runs fdatasync on each fd, the first on this thread; errors[i] gets each errno or 0.
  void Run(const int* fds, int count, int* errors) {
    if (count <= 0) return;
    Ensure(count - 1 + (backgroundStarted_ ? 1 : 0));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int i = 1; i < count; ++i) {
        jobs_.push_back({fds[i], &errors[i]});
      }
      pending_ = count - 1;
    }
    wake_.notify_all();
    if (errors[0] == 0 && DataSyncNow(fds[0]) != 0) errors[0] = errno;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }

  // Runs fdatasync on fd on a thread of its own; Finish waits for it and gives its errno
  // or 0. One at a time.
  void Start(int fd) {
    Ensure(1);
    backgroundStarted_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      backgroundError_ = 0;
      backgroundRunning_ = true;
      jobs_.push_back({fd, &backgroundError_, true});
    }
    wake_.notify_all();
  }
  bool Busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return backgroundRunning_;
  }
  int Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return !backgroundRunning_; });
    backgroundStarted_ = false;
    return backgroundError_;
  }

 private:
  struct Job {
    int fd;
    int* error;
    bool background = false;
  };

  void Ensure(int threads) {
    if (pid_ != ::getpid()) {
      // Forked: the threads are the parent's. (Their state is left as it was.)
      new (&mutex_) std::mutex();
      new (&wake_) std::condition_variable();
      new (&done_) std::condition_variable();
      jobs_.clear();
      pending_ = 0;
      backgroundRunning_ = false;
      backgroundStarted_ = false;
      started_ = 0;
      pid_ = ::getpid();
    }
    for (; started_ < threads; ++started_) std::thread([this] { Work(); }).detach();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !jobs_.empty(); });
      Job job = jobs_.back();
      jobs_.pop_back();
      lock.unlock();
      const int error = *job.error == 0 && DataSyncNow(job.fd) != 0 ? errno : *job.error;
      lock.lock();
      *job.error = error;
      if (job.background) {
        backgroundRunning_ = false;
        done_.notify_all();
      } else if (--pending_ == 0) {
        done_.notify_all();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Job> jobs_;
  int pending_ = 0;
  int backgroundError_ = 0;
  bool backgroundRunning_ = false;
  // Only the calling thread's: a commit was started and not yet finished.
  bool backgroundStarted_ = false;
  int started_ = 0;
  pid_t pid_ = 0;
};

SyncWorkers& Workers() {
  // Never destroyed: the threads wait on it until the process ends.
  static SyncWorkers* workers = new SyncWorkers;
  return *workers;
}

}  // namespace

int IoDataSyncAll(const int* fds, int count, int* failed) {
  std::vector<int> errors(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    if (Inject(IoOp::Commit, FdName(fds[i]))) errors[static_cast<std::size_t>(i)] = errno;
  }
  // One call on this thread, the others beside it: each waits for the disk, together.
  Workers().Run(fds, count, errors.data());
  for (int i = 0; i < count; ++i) {
    if (errors[static_cast<std::size_t>(i)] != 0) {
      if (failed) *failed = i;
      errno = errors[static_cast<std::size_t>(i)];
      return -1;
    }
    Trace(IoEventKind::Sync, fds[i]);
  }
  return 0;
}

void IoDataSyncStart(int fd) {
  backgroundFd = fd;
  backgroundWritten = false;
  backgroundInjected = Inject(IoOp::Commit, FdName(fd)) ? errno : 0;
  if (backgroundInjected == 0) Workers().Start(fd);
}

bool IoDataSyncBusy() { return backgroundFd >= 0 && backgroundInjected == 0 && Workers().Busy(); }

int IoDataSyncFinish() {
  const int fd = backgroundFd;
  backgroundFd = -1;
  const int error = backgroundInjected != 0 ? backgroundInjected : Workers().Finish();
  backgroundInjected = 0;
  if (error != 0) {
    errno = error;
    return -1;
  }
  // Writes made while it ran may or may not be in what it committed: reported as a commit
  // only when there were none.
  if (!backgroundWritten) Trace(IoEventKind::Sync, fd);
  return 0;
}

int IoFtruncate(int fd, off_t length) {
  if (Inject(IoOp::Truncate, FdName(fd))) return -1;
  int r = ::ftruncate(fd, length);
  if (r == 0) Trace(IoEventKind::Truncate, fd, {}, length);
  return r;
}

int IoRename(const std::string& fromHost, const std::string& toHost) {
  if (Inject(IoOp::Rename, fromHost)) return -1;
  int r = ::rename(fromHost.c_str(), toHost.c_str());
  if (r == 0) Trace(IoEventKind::Rename, -1, fromHost, 0, nullptr, 0, 0, toHost);
  return r;
}

int IoUnlink(const std::string& hostPath) {
  if (Inject(IoOp::Unlink, hostPath)) return -1;
  int r = ::unlink(hostPath.c_str());
  if (r == 0) Trace(IoEventKind::Unlink, -1, hostPath);
  return r;
}

int IoSyncDirectory(const std::string& hostDir) {
  if (Inject(IoOp::Commit, hostDir)) return -1;
  int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::fsync(fd);
  } while (r < 0 && errno == EINTR);
  int saved = errno;
  ::close(fd);
  errno = saved;
  if (r == 0) Trace(IoEventKind::SyncDir, -1, hostDir);
  return r;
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
void SetIoTracer(IoTracer t) { tracer = std::move(t); }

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
