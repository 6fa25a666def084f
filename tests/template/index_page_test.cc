/*
 * Checks how index leaf pages are written and read back. Entries are built from real keys, encoded
 * into a page, and then compared either with fixed bytes or with what the decoder returns. Where
 * the encoder gives no suitable input, as for a shared prefix or damage, the tests edit the page
 * bytes themselves. Such edits must keep three things in step: the entry bytes, the mask bits that
 * mark where entries end, and the free space count.
 */
#include "jet/index_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "jet/error.h"
#include "jet/index_key.h"

namespace jet {
namespace {

using namespace index_page;

LeafEntry EntryFor(std::int32_t id, std::uint32_t page, std::uint8_t row) {
  LeafEntry entry;
  AppendLongKey(id, entry.key);
  entry.page = page;
  entry.row = row;
  return entry;
}

std::uint16_t FreeSpace(const std::vector<std::uint8_t>& page) {
  // The count is stored low byte first, unlike the big-endian numbers inside entries.
  return static_cast<std::uint16_t>(page[kFreeSpaceOffset] | page[kFreeSpaceOffset + 1] << 8);
}

TEST(IndexPage, EmptyLeaf) {
  const auto page = EncodeLeafPage(5, {});
  ASSERT_EQ(page.size(), format::kPageSize);
  EXPECT_EQ(page[format::kPageTypeOffset], format::kPageIndexLeaf);
  // With no entries the free space is the whole entry area, so 3616 is also the value of
  // kEntryAreaSize.
  EXPECT_EQ(FreeSpace(page), 3616);
  const LeafPage leaf = DecodeLeafPage(page);
  EXPECT_EQ(leaf.table_page, 5u);
  EXPECT_TRUE(leaf.entries.empty());
}

TEST(IndexPage, EntriesRoundTripWithMaskAndRowPointer) {
  // Page 0x123456 fills all three page bytes with different values, and 255 is the highest row one
  // byte can hold.
  std::vector<LeafEntry> entries = {EntryFor(2, 14, 4), EntryFor(3, 14, 5),
                                    EntryFor(0x10000000, 0x123456, 255)};
  LeafEntry text;
  // A key over two columns is the two encodings joined, with the integer first.
  AppendLongKey(0x0F000001, text.key);
  AppendTextKey(u"IPTABLE", text.key);
  text.page = 14;
  text.row = 8;
  entries.push_back(text);
  // The text entry moves to third place, because its key starts 7F 8F and that of id 0x10000000
  // starts 7F 90.
  std::sort(entries.begin(), entries.end(), EntryLess);

  const auto page = EncodeLeafPage(2, entries);
  // Entry bytes: the key, then the page big-endian in 3 bytes and the row.
  const std::size_t first = kFirstEntryOffset;
  EXPECT_EQ(std::vector<std::uint8_t>(page.begin() + first, page.begin() + first + 9),
            (std::vector<std::uint8_t>{0x7F, 0x80, 0x00, 0x00, 0x02, 0x00, 0x00, 0x0E, 0x04}));
  // Bit 9 marks the end of that first 9-byte entry.
  EXPECT_EQ(page[kEntryMaskOffset + 1], 0x02);
  std::size_t total = 0;
  for (const auto& e : entries) total += e.Encoded().size();
  EXPECT_EQ(FreeSpace(page), kEntryAreaSize - total);

  const LeafPage leaf = DecodeLeafPage(page);
  EXPECT_EQ(leaf.entries, entries);
}

TEST(IndexPage, EntriesThatOverflowOnePageAreRefused) {
  std::vector<LeafEntry> entries;
  // 3616 / 9 is 401 with 7 bytes left over, so a 402nd entry cannot fit.
  const std::size_t fit = kEntryAreaSize / 9;  // 9-byte entries
  for (std::size_t i = 0; i < fit; ++i) entries.push_back(EntryFor(static_cast<int>(i), 20, 0));
  EXPECT_NO_THROW(EncodeLeafPage(2, entries));
  entries.push_back(EntryFor(-1, 20, 0));
  EXPECT_THROW(EncodeLeafPage(2, entries), Error);
  // 0x1000000 is one more than three bytes can hold as a page number.
  EXPECT_THROW(EncodeLeafPage(2, {EntryFor(1, 0x1000000, 0)}), Error);
}

TEST(IndexPage, ReaderRestoresASharedPrefix) {
  // Two entries sharing their first 3 bytes: the second is stored without them.
  const LeafEntry a = EntryFor(0x0F000001, 14, 1);
  const LeafEntry b = EntryFor(0x0F000002, 14, 2);
  const auto ea = a.Encoded();
  const auto eb = b.Encoded();
  // Both keys begin 7F 8F 00 00, so leaving out three bytes loses nothing the first entry cannot
  // supply.
  constexpr std::size_t kPrefix = 3;
  std::vector<std::uint8_t> page = EncodeLeafPage(2, {});
  std::copy(ea.begin(), ea.end(), page.begin() + kFirstEntryOffset);
  std::copy(eb.begin() + kPrefix, eb.end(), page.begin() + kFirstEntryOffset + ea.size());
  const std::size_t used = ea.size() + eb.size() - kPrefix;
  // The entries end at offsets 9 and 9 + 9 - 3 = 15, which sets bits 1 and 7 of the second mask
  // byte. The free space is then 3616 - 15 = 3601, stored as 0x11 0x0E.
  page[kEntryMaskOffset + ea.size() / 8] |= static_cast<std::uint8_t>(1 << (ea.size() % 8));
  page[kEntryMaskOffset + used / 8] |= static_cast<std::uint8_t>(1 << (used % 8));
  page[kFreeSpaceOffset] = static_cast<std::uint8_t>(kEntryAreaSize - used);
  page[kFreeSpaceOffset + 1] = static_cast<std::uint8_t>((kEntryAreaSize - used) >> 8);
  page[kPrefixLengthOffset] = kPrefix;
  EXPECT_EQ(DecodeLeafPage(page).entries, (std::vector<LeafEntry>{a, b}));
}

TEST(IndexPage, ReaderRejectsDamagedPages) {
  // Each block damages its own copy, so a rejection can come from that one change alone.
  const auto good = EncodeLeafPage(2, {EntryFor(2, 14, 0), EntryFor(3, 14, 1)});
  {
    auto page = good;
    page[format::kPageTypeOffset] = format::kPageIndexNode;
    EXPECT_THROW(DecodeLeafPage(page), Error) << "not a leaf";
  }
  {
    auto page = good;
    // The two entries take 18 bytes, leaving 3598; the flipped bit makes it 3599.
    page[kFreeSpaceOffset] ^= 1;
    EXPECT_THROW(DecodeLeafPage(page), Error) << "free space disagrees";
  }
  {
    auto page = good;
    page[kEntryMaskOffset] |= 0x04;  // an "entry" of 2 bytes, shorter than a row pointer
    EXPECT_THROW(DecodeLeafPage(page), Error) << "entry without a key";
  }
  {
    auto page = good;
    page[kFirstEntryOffset - 1] |= 0x80;  // a mask bit past the entry area
    EXPECT_THROW(DecodeLeafPage(page), Error) << "mask past the page";
  }
  // A buffer shorter than a page must be refused too.
  EXPECT_THROW(DecodeLeafPage(std::vector<std::uint8_t>(100)), Error);
}

}  // namespace
}  // namespace jet
