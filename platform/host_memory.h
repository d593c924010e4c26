// Large buffers taken straight from the host's address space, so that their memory goes
// back to the host when they are released or emptied (the heap would keep it), and
// read-only views of files.
#pragma once

#include <cstddef>

namespace platform {

// Reserves bytes of zeroed address space; memory is taken only as it is touched. Null
// when the host refuses.
void* ReserveMemory(std::size_t bytes);
// Gives the whole reservation back.
void ReleaseMemory(void* p, std::size_t bytes);
// Gives the touched memory of a reservation back, keeping the reservation: it reads as
// zeros again.
void DiscardMemory(void* p, std::size_t bytes);

// A read-only view of the first bytes of an open file, shared with the host's cache of
// the file, so that later writes to the file through its descriptor show in it. Null
// when the host refuses.
const void* MapFileForReading(int fd, std::size_t bytes);
void UnmapFile(const void* p, std::size_t bytes);

}  // namespace platform
