// Page 0, the database definition page: engine name, format version and, under an RC4 mask,
// the code page, the page-encryption key, the password, the build, the sort order and the
// creation date. The caller chooses every value; the defaults are what Jet 4 writes for an
// unencrypted database without a password.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "jet/format.h"

namespace jet {

// XORs the masked area (0x18..0x97) of page 0 with the RC4 key stream; applying it twice
// restores the page.
void ApplyHeaderMask(std::uint8_t* page);

struct DefinitionPage {
  std::array<std::uint32_t, format::kHeaderWordCount> header_words = {0x100, 0x101, 2, 3, 4, 5};
  std::uint16_t code_page = format::kCodePage1252;
  std::uint32_t database_key = 0;  // 0: pages are not encrypted
  std::u16string password;         // at most 20 characters; empty for none
  std::uint32_t build = 0;
  std::uint32_t sort_order = format::kSortGeneralLegacy;
  double creation_date = 0;  // OLE date; also the password mask's seed
  std::uint32_t trailer_word = 0x654;
  std::array<std::uint8_t, format::kCellsSize> cells = DefaultCells();

  // Writes the whole masked page (kPageSize bytes). Fails if the password is too long.
  void EncodeTo(std::uint8_t* page) const;
  // Reads a masked page 0. Fails clearly unless it is a Jet 4 definition page.
  static DefinitionPage DecodeFrom(const std::uint8_t* page);

  // First cell 01 01, the other 255 cells 00 01, as Jet writes them for a new database.
  static std::array<std::uint8_t, format::kCellsSize> DefaultCells();
};

}  // namespace jet
