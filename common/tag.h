#pragma once
// Configuration tag paths such as "/control/sensors_logical/sensor3/name",
// built from a family prefix and the pieces below it into a fixed buffer:
// a load builds thousands of them, and a bus scan with auto-add some
// fifteen thousand, so none of them allocates.
//
//   tag("/control/sensors_logical/sensor", 3, "name")
//       -> "/control/sensors_logical/sensor3/name"
//   tag("/control/sensors_i2c/sensor", 1, "channel", 2, "function")
//       -> "/control/sensors_i2c/sensor1/channel2/function"
//   tag("/timers/timer", 0, "start", "action")  -> "/timers/timer0/start/action"
//   tag("/control/sensors_logical/sensor", 3, "meta/", 1)
//       -> "/control/sensors_logical/sensor3/meta/1"
//
// A number is written straight after what stands before it; every text
// after the family starts a level of its own ("/" in front).
//
// The text lives in the returned TagPath: hand it straight to the store
// (it converts to const char*) or keep the TagPath, never a bare pointer.
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace korvex {

// Room for the longest tag the suite builds, with space to spare; a longer
// one is cut (and terminated) as snprintf would cut it.
inline constexpr std::size_t kTagPathSize = 128;

class TagPath {
 public:
  explicit TagPath(std::string_view family) { append(family); }

  const char* c_str() const { return text_; }
  operator const char*() const { return text_; }
  std::string_view view() const { return {text_, size_}; }

  void level(std::string_view leaf) {
    append("/");
    append(leaf);
  }
  void number(long n) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, n);
    append(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
  }

 private:
  void append(std::string_view s) {
    std::size_t n = s.size() < kTagPathSize - 1 - size_ ? s.size() : kTagPathSize - 1 - size_;
    std::memcpy(text_ + size_, s.data(), n);
    size_ += n;
    text_[size_] = '\0';
  }

  char text_[kTagPathSize];
  std::size_t size_ = 0;
};

template <class... Pieces>
TagPath tag(std::string_view family, const Pieces&... pieces) {
  TagPath t(family);
  [[maybe_unused]] auto add = [&t](const auto& piece) {
    using P = std::decay_t<decltype(piece)>;
    if constexpr (std::is_integral_v<P>) {
      static_assert(!std::is_same_v<P, char> && !std::is_same_v<P, bool>, "a tag piece is a number or a text");
      t.number(static_cast<long>(piece));
    } else {
      t.level(std::string_view(piece));
    }
  };
  (add(pieces), ...);
  return t;
}

}  // namespace korvex
