// Page 0 codec. The mask is RC4 keyed by a constant 4-byte key; the password area is further
// XORed with the integer part of the creation date repeated over its 40 bytes.
#include "jet/definition_page.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {
namespace {

using namespace format;

constexpr char kTrailerText[] = "4.0";  // plain text at kTrailerTextOffset, NUL included
constexpr std::size_t kTrailerTextSize = 4;
constexpr std::size_t kRc4StateSize = 256;
constexpr std::size_t kDateMaskSize = 4;  // int32 of the creation day, repeated

// The key stream is the same for every file, so it is computed once.
const std::array<std::uint8_t, kMaskSize>& MaskStream() {
  // The lambda runs on the first call only. Initialisation of a function-local static is
  // thread-safe, so concurrent first callers see one finished table.
  static const std::array<std::uint8_t, kMaskSize> stream = [] {
    std::array<std::uint8_t, kRc4StateSize> s{};
    for (std::size_t i = 0; i < kRc4StateSize; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::size_t j = 0;
    // RC4 key schedule: the 4-byte key is reused cyclically to shuffle all 256 state entries.
    for (std::size_t i = 0; i < kRc4StateSize; ++i) {
      j = (j + s[i] + kMaskKey[i % kMaskKeySize]) % kRc4StateSize;
      std::swap(s[i], s[j]);
    }
    std::array<std::uint8_t, kMaskSize> out{};
    std::size_t a = 0;
    std::size_t b = 0;
    // Output starts with the generator's first byte, none skipped, so out[0] masks page byte 0x18
    // and out[127] byte 0x97.
    for (std::size_t n = 0; n < kMaskSize; ++n) {
      a = (a + 1) % kRc4StateSize;
      b = (b + s[a]) % kRc4StateSize;
      std::swap(s[a], s[b]);
      out[n] = s[(s[a] + s[b]) % kRc4StateSize];
    }
    return out;
  }();
  return stream;
}

// Rounds down to the whole day and stores it little-endian: 36526.5 gives 36526 (0x8EAE), so AE 8E
// 00 00. A day outside int32, or NaN, which fails both comparisons, gives a zero mask instead of
// an undefined conversion.
std::array<std::uint8_t, kDateMaskSize> DateMask(double creation_date) {
  std::array<std::uint8_t, kDateMaskSize> mask{};
  const double day = std::floor(creation_date);
  const auto whole = (day >= -2147483648.0 && day <= 2147483647.0) ? static_cast<std::int32_t>(day)
                                                                   : std::int32_t{0};
  Put32(mask.data(), static_cast<std::uint32_t>(whole));
  return mask;
}

}  // namespace

void ApplyHeaderMask(std::uint8_t* page) {
  const auto& stream = MaskStream();
  for (std::size_t i = 0; i < kMaskSize; ++i) page[kMaskOffset + i] ^= stream[i];
}

std::array<std::uint8_t, kCellsSize> DefinitionPage::DefaultCells() {
  std::array<std::uint8_t, kCellsSize> cells{};
  for (std::size_t i = 0; i < kCellsSize; i += 2) {
    cells[i] = 0x00;
    cells[i + 1] = 0x01;
  }
  // The loop left 00 01 in cell 0, so changing its first byte makes it 01 01.
  cells[0] = 0x01;
  return cells;
}

void DefinitionPage::EncodeTo(std::uint8_t* page) const {
  // Checked before the first write, so a refused password leaves the page untouched. 20 characters
  // fill the 40 bytes exactly.
  if (password.size() * 2 > kPasswordSize) throw Error("the database password is too long");
  std::memset(page, 0, kPageSize);
  page[kPageTypeOffset] = kPageDefinition;
  page[kDbMagicOffset] = 0x01;
  std::memcpy(page + kEngineNameOffset, kEngineName, sizeof kEngineName);
  Put32(page + kVersionOffset, kVersionJet4);
  for (std::size_t i = 0; i < kHeaderWordCount; ++i) {
    Put32(page + kHeaderWordsOffset + 4 * i, header_words[i]);
  }
  Put16(page + kCodePageOffset, code_page);
  Put32(page + kDatabaseKeyOffset, database_key);
  const auto mask = DateMask(creation_date);
  // Characters go low byte first, and positions past the end hold the bare date mask. With mask AE
  // 8E 00 00, "A" (0x0041) is stored as EF 8E, and the next character, if absent, as 00 00.
  for (std::size_t i = 0; i < kPasswordSize; ++i) {
    std::uint8_t plain = 0;
    if (i / 2 < password.size()) {
      plain = static_cast<std::uint8_t>(password[i / 2] >> (i % 2 == 0 ? 0 : 8));
    }
    page[kPasswordOffset + i] = plain ^ mask[i % kDateMaskSize];
  }
  Put32(page + kBuildOffset, build);
  Put32(page + kSortOrderOffset, sort_order);
  PutDouble(page + kCreationDateOffset, creation_date);
  // Must follow every write to 0x18..0x97, since a field stored later would stay unmasked. The
  // trailer and cells lie beyond that range.
  ApplyHeaderMask(page);
  Put32(page + kTrailerWordOffset, trailer_word);
  std::memcpy(page + kTrailerTextOffset, kTrailerText, kTrailerTextSize);
  std::memcpy(page + kCellsOffset, cells.data(), kCellsSize);
}

DefinitionPage DefinitionPage::DecodeFrom(const std::uint8_t* masked) {
  // These fields and the version byte lie before 0x18, so they can be tested while the page is
  // still masked.
  if (masked[kPageTypeOffset] != kPageDefinition ||
      std::memcmp(masked + kEngineNameOffset, kEngineName, sizeof kEngineName) != 0) {
    throw Error("the file is not a Jet database");
  }
  if (masked[kVersionOffset] != kVersionJet4) {
    throw Error("the file is a Jet database, but not of the Jet 4 format");
  }
  // Unmasking a copy leaves the caller's buffer as it was.
  std::array<std::uint8_t, kPageSize> page;
  std::memcpy(page.data(), masked, kPageSize);
  ApplyHeaderMask(page.data());
  const std::uint8_t* p = page.data();

  DefinitionPage d;
  for (std::size_t i = 0; i < kHeaderWordCount; ++i) {
    d.header_words[i] = Get32(p + kHeaderWordsOffset + 4 * i);
  }
  d.code_page = Get16(p + kCodePageOffset);
  d.database_key = Get32(p + kDatabaseKeyOffset);
  d.build = Get32(p + kBuildOffset);
  d.sort_order = Get32(p + kSortOrderOffset);
  d.creation_date = GetDouble(p + kCreationDateOffset);
  // The date has to be decoded first, because its mask unlocks the password.
  const auto mask = DateMask(d.creation_date);
  // A zero character ends the password; one of 20 characters has no terminator and ends with the
  // area.
  for (std::size_t i = 0; i + 1 < kPasswordSize; i += 2) {
    const auto lo = static_cast<std::uint8_t>(p[kPasswordOffset + i] ^ mask[i % kDateMaskSize]);
    const auto hi =
        static_cast<std::uint8_t>(p[kPasswordOffset + i + 1] ^ mask[(i + 1) % kDateMaskSize]);
    const auto c = static_cast<char16_t>(lo | (hi << 8));
    if (c == 0) break;
    d.password.push_back(c);
  }
  d.trailer_word = Get32(p + kTrailerWordOffset);
  std::memcpy(d.cells.data(), p + kCellsOffset, kCellsSize);
  return d;
}

}  // namespace jet
