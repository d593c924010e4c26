// libFuzzer target for the keyed file storage (see store_fuzz_entry.h for the input).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/store_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  storefuzz::RunOne(data, size);
  return 0;
}
