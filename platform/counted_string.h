// Fixed-capacity strings with a length byte, the layout of every text field on disk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// A string of at most N characters stored as one length byte followed by N bytes.
// Assignment truncates silently to N; the bytes behind the length carry no meaning.
template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kStoredSize = N + 1;

  std::uint8_t len = 0;
  char data[N] = {};

  CountedString() = default;
  CountedString(std::string_view s) { Assign(s); }    // NOLINT: implicit on purpose
  CountedString(const char* s) { Assign(s); }         // NOLINT
  CountedString(const std::string& s) { Assign(s); }  // NOLINT

  CountedString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  CountedString& operator=(const char* s) {
    Assign(s);
    return *this;
  }
  CountedString& operator=(const std::string& s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) {
    len = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::memmove(data, s.data(), len);
  }
  // Sets the length only, keeping the bytes behind it (what "length 0" means on disk).
  void SetLength(std::size_t n) { len = static_cast<std::uint8_t>(std::min(n, N)); }

  std::size_t Length() const { return std::min<std::size_t>(len, N); }
  bool Empty() const { return Length() == 0; }
  std::string_view View() const { return std::string_view(data, Length()); }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT

  // Byte image: length byte then the N character bytes.
  void Pack(std::uint8_t* out) const {
    out[0] = len;
    std::memcpy(out + 1, data, N);
  }
  // Reads the byte image; a length byte above N is kept as stored but views cut to N.
  void Unpack(const std::uint8_t* in) {
    len = in[0];
    std::memcpy(data, in + 1, N);
  }

  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.View() == b.View();
  }
  friend bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
};

}  // namespace platform
