// Host file calls in one place, so that tests can make the Nth read, write, close or
// commit fail (a full disk, a bad medium, a refused access) without a real fault.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

enum class IoOp {
  Open,
  Read,
  Write,
  Close,
  Commit,
  Truncate,
  Stat,
  MakeDir,
  RemoveDir,
  Rename,
  Unlink
};

// Each wrapper behaves like its system call: it returns -1 with errno set on failure.
int IoOpen(const std::string& hostPath, int flags, mode_t mode = 0644);
ssize_t IoPread(int fd, void* buf, std::size_t n, off_t offset);
ssize_t IoPwrite(int fd, const void* buf, std::size_t n, off_t offset);
ssize_t IoRead(int fd, void* buf, std::size_t n);
ssize_t IoWrite(int fd, const void* buf, std::size_t n);
int IoClose(int fd);
int IoFsync(int fd);
int IoFtruncate(int fd, off_t length);
off_t IoFileSize(int fd);  // -1 on failure
int IoMkdir(const std::string& hostPath);
int IoRmdir(const std::string& hostPath);
// fdatasync: the file's bytes and its length on disk, not its times.
int IoDataSync(int fd);
// IoDataSync for a regular file; a device or a pipe has nothing to commit (0).
int IoCommitIfFile(int fd);
// Asks the host to start writing the file's changed bytes to disk and returns without
// waiting, so that a later commit of a file written in one go has less left to wait for.
// Not a commit and never a failure: only IoDataSync says what is on disk. Nothing happens
// for a device or a pipe.
void IoStartWriteback(int fd);
// Commits every descriptor of fds (fdatasync), the calls issued together from threads of
// their own so that the disk takes them in one round; returns 0, or -1 with errno of the
// first that failed and *failed its position. Fault injection asks for each in turn.
int IoDataSyncAll(const int* fds, int count, int* failed);
// Begins IoDataSync(fd) on a thread beside this one and returns at once, so that the wait
// for the disk overlaps other work; IoDataSyncFinish waits for it and returns its result as
// IoDataSync would, IoDataSyncBusy tells whether it still runs. One at a time, and fd
// stays open until it is finished. Fault injection asks when it begins. The record of
// calls shows it as a commit, at its finish, only when fd was not written while it ran.
void IoDataSyncStart(int fd);
bool IoDataSyncBusy();
int IoDataSyncFinish();
int IoRename(const std::string& fromHost, const std::string& toHost);
int IoUnlink(const std::string& hostPath);
// Commits the directory's entries (files made, renamed or removed in it).
int IoSyncDirectory(const std::string& hostDir);

// A record of the calls that change files, for tests that replay them (the power-loss
// simulation): every open, positioned write, commit, truncation, rename, removal and
// directory commit, reported after it succeeded. Empty: nothing is reported.
enum class IoEventKind { Open, Write, Sync, Truncate, Rename, Unlink, SyncDir, Close };
struct IoEvent {
  IoEventKind kind;
  int fd = -1;
  std::string path;    // Open, Rename (from), Unlink, SyncDir
  std::string target;  // Rename (to)
  int flags = 0;       // Open
  off_t offset = 0;    // Write; Truncate: the new length
  const void* data = nullptr;
  std::size_t size = 0;  // Write
};
using IoTracer = std::function<void(const IoEvent&)>;
void SetIoTracer(IoTracer tracer);

// Fault injection for tests. The injector is asked before every call of the kinds above;
// a non-zero answer is the errno with which that call fails (for Close the descriptor is
// still closed, for Read and Write nothing is transferred). Empty: no faults.
using FaultInjector = std::function<int(IoOp op, const std::string& what)>;
void SetFaultInjector(FaultInjector injector);

// A ready-made injector: fails the nth call (counting from 1) of the given kind with err,
// and every later one too when sticky is set.
FaultInjector FailNth(IoOp op, long nth, int err, bool sticky = false);

}  // namespace platform
