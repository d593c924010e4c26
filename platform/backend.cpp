/*
 * Holds the one backend in force for the process; installing one without a clock fills in the
 * host's, so now stays callable.
 */
#include "platform/backend.h"

namespace platform {

namespace {

Backend MakeDefault() {
  Backend b;
  b.now = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  };
  return b;
}

Backend backend = MakeDefault();

}  // namespace

Backend& CurrentBackend() { return backend; }

void SetBackend(Backend b) {
  if (!b.now) b.now = MakeDefault().now;
  backend = std::move(b);
}

}  // namespace platform
