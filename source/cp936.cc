#include "source/cp936.h"

#include <array>

namespace velmora {

const char16_t kCp936Pairs[kCp936LeadCount * kCp936TrailCount] = {
#include "source/cp936_table.inc"
};

namespace {

constexpr char16_t kFirstPairCharacter = 0x80;  // characters from here on need a pair
constexpr std::uint16_t kNoPair = 0;            // no pair encodes the character
constexpr int kTrailBits = 8;                   // a pair is lead << 8 | trail

// The pair of each character, inverted from the decoder's table on first use.
const std::array<std::uint16_t, 0x10000>& PairOfCharacter() {
  static const std::array<std::uint16_t, 0x10000> pairs = [] {
    std::array<std::uint16_t, 0x10000> table{};
    for (int lead = kCp936FirstLead; lead < kCp936FirstLead + kCp936LeadCount; ++lead) {
      for (int trail = 0; trail < kCp936TrailCount; ++trail) {
        const char16_t c =
            DecodeCp936Pair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
        if (c != kReplacementCharacter && table[c] == kNoPair)
          table[c] = static_cast<std::uint16_t>(lead << kTrailBits | trail);
      }
    }
    return table;
  }();
  return pairs;
}

}  // namespace

std::optional<std::string> EncodeCp936(std::u16string_view text) {
  std::string out;
  out.reserve(2 * text.size());
  for (char16_t c : text) {
    if (c < kFirstPairCharacter) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const std::uint16_t pair = PairOfCharacter()[c];
    if (pair == kNoPair) return std::nullopt;
    out.push_back(static_cast<char>(pair >> kTrailBits));
    out.push_back(static_cast<char>(pair & 0xFF));
  }
  return out;
}

}  // namespace velmora
