// An IPv4 address (or a header offset, or the run's index cursor) held the way the target's
// currency columns hold numbers: a signed 64-bit count of ten-thousandths. Every whole number
// from -1 to 4294967296 is exact.
#pragma once

#include <compare>
#include <cstdint>

namespace velmora {

class AddressValue {
 public:
  static constexpr std::int64_t kScale = 10000;  // four implied decimal places

  constexpr AddressValue() = default;
  static constexpr AddressValue FromWhole(std::int64_t whole) {
    return AddressValue(whole * kScale);
  }

  constexpr std::int64_t Scaled() const { return scaled_; }
  // The whole part, truncated toward zero.
  constexpr std::int64_t Whole() const { return scaled_ / kScale; }
  constexpr double ToDouble() const { return static_cast<double>(scaled_) / kScale; }

  friend constexpr AddressValue operator+(AddressValue a, AddressValue b) {
    return AddressValue(a.scaled_ + b.scaled_);
  }
  friend constexpr AddressValue operator-(AddressValue a, AddressValue b) {
    return AddressValue(a.scaled_ - b.scaled_);
  }
  friend constexpr auto operator<=>(AddressValue a, AddressValue b) = default;

 private:
  constexpr explicit AddressValue(std::int64_t scaled) : scaled_(scaled) {}
  std::int64_t scaled_ = 0;
};

}  // namespace velmora
