#include "platform/host_memory.h"

#include <sys/mman.h>

namespace platform {

void* ReserveMemory(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // A large reservation is read and written all over (the pages of an index being built):
  // large host pages spare the processor most of its address translations.
  if (bytes >= (std::size_t{8} << 20)) madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void ReleaseMemory(void* p, std::size_t bytes) {
  if (p) munmap(p, bytes);
}

void DiscardMemory(void* p, std::size_t bytes) {
  if (p) madvise(p, bytes, MADV_DONTNEED);
}

const void* MapFileForReading(int fd, std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void UnmapFile(const void* p, std::size_t bytes) {
  if (p) munmap(const_cast<void*>(p), bytes);
}

}  // namespace platform
