// Round trips of the format codecs and byte strings checked by hand against Jet's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "jet/data_page.h"
#include "jet/definition_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/row.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"
#include "tests/jet/test_tables.h"

namespace jet {
namespace {

using namespace format;

Bytes Hex(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

Bytes Slice(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }

TEST(DefinitionPageTest, MaskIsTheRc4KeyStreamOfTheConstantKey) {
  Bytes page(kPageSize, 0);
  // RC4 works by XOR, so on a page of zeros the masked area shows the key stream itself and can be
  // compared with constants.
  ApplyHeaderMask(page.data());
  EXPECT_EQ(Slice(page.data() + kMaskOffset, 16),
            Hex({0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55, 0xEB, 0xA9, 0x67, 0x72, 0x43, 0x3F,
                 0x00, 0x9C}));
  EXPECT_EQ(Slice(page.data() + kMaskOffset + kMaskSize - 4, 4), Hex({0xE9, 0x2D, 0x62, 0xD4}));
  EXPECT_EQ(page[kMaskOffset - 1], 0);
  EXPECT_EQ(page[kMaskOffset + kMaskSize], 0);
  // A second XOR with the same stream cancels the first. Encoding and decoding depend on that, and
  // the next test uses it to look beneath the mask.
  ApplyHeaderMask(page.data());
  EXPECT_EQ(page, Bytes(kPageSize, 0));
}

TEST(DefinitionPageTest, EncodesJetFieldsAndRoundTrips) {
  DefinitionPage d;
  d.build = 9756;
  d.creation_date = 42329.94;
  Bytes page(kPageSize);
  d.EncodeTo(page.data());
  EXPECT_EQ(Slice(page.data(), 4), Hex({0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data() + kEngineNameOffset)),
            "Standard Jet DB");
  EXPECT_EQ(page[kVersionOffset], 0x01);
  EXPECT_EQ(Slice(page.data() + kTrailerWordOffset, 8),
            Hex({0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00}));
  EXPECT_EQ(Slice(page.data() + kCellsOffset, 4), Hex({0x01, 0x01, 0x00, 0x01}));

  // The fields checked from here on lie under the mask, so they are read from an unmasked copy;
  // the checks above look at the page as stored.
  Bytes plain = page;
  ApplyHeaderMask(plain.data());
  EXPECT_EQ(Slice(plain.data() + kHeaderWordsOffset, 8),
            Hex({0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Slice(plain.data() + kCodePageOffset, 2), Hex({0xE4, 0x04}));
  // No password: the area is the creation day 42329 = 0xA559 repeated.
  for (std::size_t i = 0; i < kPasswordSize; i += 4) {
    // The low byte comes first, so 0xA559 is stored as 59 A5, followed by two zero bytes; the .94
    // of the creation date takes no part.
    EXPECT_EQ(Slice(plain.data() + kPasswordOffset + i, 4), Hex({0x59, 0xA5, 0x00, 0x00}));
  }
  EXPECT_EQ(Slice(plain.data() + kBuildOffset, 8),
            Hex({0x1C, 0x26, 0x00, 0x00, 0x09, 0x04, 0x00, 0x00}));

  d.password = u"password";
  d.EncodeTo(page.data());
  const DefinitionPage back = DefinitionPage::DecodeFrom(page.data());
  EXPECT_EQ(back.password, u"password");
  EXPECT_EQ(back.build, 9756u);
  EXPECT_EQ(back.creation_date, 42329.94);
  // The test sets none of code_page, database_key, sort_order and cells, so these checks show the
  // defaults of DefinitionPage surviving the trip.
  EXPECT_EQ(back.code_page, 1252);
  EXPECT_EQ(back.database_key, 0u);
  EXPECT_EQ(back.sort_order, kSortGeneralLegacy);
  EXPECT_EQ(back.cells, d.cells);
}

TEST(DefinitionPageTest, RejectsWhatIsNotJet4) {
  DefinitionPage d;
  Bytes good(kPageSize);
  d.EncodeTo(good.data());
  struct Case {
    std::size_t offset;
    std::uint8_t value;
    const char* message;
  };
  for (const Case& c : {Case{kPageTypeOffset, 0x01, "not a Jet database"},
                        Case{kEngineNameOffset, 'M', "not a Jet database"},
                        Case{kVersionOffset, 0x00, "not of the Jet 4 format"},
                        Case{kVersionOffset, 0x02, "not of the Jet 4 format"}}) {
    // Starting from a fresh good page leaves the one patched byte as the sole cause of a refusal.
    // Versions 0x00 and 0x02 are the neighbours of the accepted 0x01, so a test for "at least" or
    // "at most" would let one of them through.
    Bytes page = good;
    page[c.offset] = c.value;
    try {
      DefinitionPage::DecodeFrom(page.data());
      ADD_FAILURE() << "accepted a change at " << c.offset;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  d.password = u"a password of twenty-one";
  EXPECT_THROW(d.EncodeTo(good.data()), Error);
}

TEST(DataPageTest, PacksRowsFromTheEndAndKeepsTheHeaderCurrent) {
  Bytes page(kPageSize);
  DataPageBuilder builder(page.data(), 16);
  EXPECT_EQ(Slice(page.data(), 14), Hex({0x01, 0x01, 0xF2, 0x0F, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::memset(builder.AddRow(10), 0xAA, 10);
  std::memset(builder.AddRow(20), 0xBB, 20);
  // free 4082 - 30 - 4 = 4048 (0x0FD0); slots 4086 (0x0FF6) and 4066 (0x0FE2)
  EXPECT_EQ(Slice(page.data(), 18), Hex({0x01, 0x01, 0xD0, 0x0F, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x02,
                                         0x00, 0xF6, 0x0F, 0xE2, 0x0F}));
  const DataPageReader reader(page.data());
  EXPECT_EQ(reader.Owner(), 16u);
  ASSERT_EQ(reader.RowCount(), 2u);
  // The slots hold only row starts, so a size is the distance to the previous row's start, or to
  // the page end for row 0: 4096 - 4086 = 10, then 4086 - 4066 = 20.
  EXPECT_EQ(reader.Slot(0).size, 10u);
  EXPECT_EQ(reader.Slot(1).size, 20u);
  EXPECT_EQ(reader.RowData(1)[0], 0xBB);
  EXPECT_EQ(reader.StoredFreeSpace(), reader.ComputedFreeSpace());
}

TEST(DataPageTest, StopsAtTheRowLimitAndTheFreeSpace) {
  Bytes page(kPageSize);
  DataPageBuilder builder(page.data(), 5);
  std::size_t rows = 0;
  // With its two-byte slot a one-byte row costs three bytes, so space alone would last for 4082 /
  // 3 = 1360 rows; what ends this loop is the limit on the row count.
  while (builder.Fits(1)) {
    builder.AddRow(1);
    ++rows;
  }
  EXPECT_EQ(rows, kMaxRowsPerPage);

  builder.Reset(page.data(), 5);
  EXPECT_TRUE(builder.Fits(kEmptyDataPageFree - kRowSlotSize));
  EXPECT_FALSE(builder.Fits(kEmptyDataPageFree - kRowSlotSize + 1));
  EXPECT_THROW(builder.AddRow(Bytes(kPageSize)), Error);
}

TEST(DataPageTest, ReaderRejectsCorruptSlots) {
  Bytes page = EncodeDataPage(7, {Bytes(40, 1), Bytes(8, 2)});
  Bytes bad = page;
  Put16(bad.data() + kDataOffsetTable, 2);  // row inside the header
  EXPECT_THROW(DataPageReader{bad.data()}, Error);
  bad = page;
  // Row 1 has to end at 4056, where row 0 starts. With a start of 4095 its size would be 4056 -
  // 4095, which wraps to a huge number in unsigned arithmetic.
  Put16(bad.data() + kDataOffsetTable + 2, 4095);  // above the previous row's start
  EXPECT_THROW(DataPageReader{bad.data()}, Error);
  bad = page;
  bad[kPageTypeOffset] = kPageTableDef;
  EXPECT_THROW(DataPageReader{bad.data()}, Error);
}

TEST(TableDefinitionTest, IpTableHasTheWorkedLengthAndRoundTrips) {
  const TableDefinition t = testing::IpTable(6, 31);
  // 63 header bytes, 6 × 25 for the columns, 112 for the names and 2 for the end marker make 327.
  // A name takes two bytes for its length and two per character, so StartIPNum takes 22.
  EXPECT_EQ(t.EncodedLength(), 327u);
  const Bytes page = t.EncodePage();
  ASSERT_EQ(page.size(), kPageSize);
  // The free space also leaves out the eight bytes at the start of the page: 4096 - 8 - 327 =
  // 3761, or 0x0EB1.
  EXPECT_EQ(Slice(page.data(), 8), Hex({0x02, 0x01, 0xB1, 0x0E, 0, 0, 0, 0}));  // free 3761
  EXPECT_EQ(Get32(page.data() + kTdefLengthOffset), 327u);
  EXPECT_EQ(page[kTdefTableTypeOffset], kTableTypeUser);
  EXPECT_EQ(Slice(page.data() + kTdefMaxColumnsOffset, 6), Hex({6, 0, 4, 0, 6, 0}));
  // A map pointer is stored as one row byte and a three-byte page number, the reverse of the order
  // in RowPointer{page, row}.
  EXPECT_EQ(Slice(page.data() + kTdefOwnedMapOffset, 8), Hex({31, 6, 0, 0, 32, 6, 0, 0}));
  EXPECT_EQ(Slice(page.data() + 325, 2), Hex({0xFF, 0xFF}));
  // first column descriptor: Currency, magic, number 0, fixed + updatable, length 8
  EXPECT_EQ(Slice(page.data() + kTdefHeaderSize, kColumnSize),
            Hex({0x05, 0x59, 0x06, 0,    0, 0, 0, 0, 0, 0, 0, 0x09, 0x04,
                 0,    0,    0x03, 0x00, 0, 0, 0, 0, 0, 0, 8, 0}));

  const TableDefinition back = TableDefinition::DecodeFrom(page.data(), page.size());
  ASSERT_EQ(back.columns.size(), 6u);
  EXPECT_EQ(back.columns[5].name, u"Local");
  EXPECT_EQ(back.columns[5].length, 510);
  EXPECT_TRUE(back.columns[4].AllowsCompression());
  EXPECT_EQ(back.columns[2].fixed_offset, 8);
  EXPECT_EQ(back.owned_map, (RowPointer{6, 31}));
  EXPECT_EQ(back.free_map, (RowPointer{6, 32}));
  EXPECT_EQ(back.Encode(), t.Encode());
}

TEST(TableDefinitionTest, IndexesAndLongValueMapsRoundTrip) {
  TableDefinition t;
  t.table_type = kTableTypeSystem;
  t.row_count = 9;
  ColumnDefinition id;
  id.type = kTypeLong;
  id.flags = kColumnFlagFixed | kColumnFlagUpdatable | kColumnFlagSystem;
  id.length = 4;
  id.name = u"Id";
  ColumnDefinition lv;
  lv.type = kTypeOle;
  lv.number = 1;
  lv.name = u"LvProp";
  t.columns = {id, lv};
  RealIndexDefinition real;
  real.unique_count = 9;
  real.columns = {IndexColumn{0, kIndexColumnAscending}};
  real.map = RowPointer{6, 17};
  real.root_page = 8;
  real.flags = kIndexFlagJet4 | kIndexFlagUnique;
  t.real_indexes = {real};
  LogicalIndexDefinition logical;
  logical.type = kIndexTypePrimary;
  logical.cascade_updates = 4;
  logical.cascade_deletes = 4;
  logical.name = u"Id";
  t.logical_indexes = {logical};
  t.long_value_maps = {LongValueColumnMaps{1, RowPointer{6, 10}, RowPointer{6, 11}}};

  const Bytes bytes = t.Encode();
  EXPECT_EQ(bytes.size(), t.EncodedLength());
  // In order: header, leading part of the real index, two columns, the names Id and LvProp, the
  // 52-byte part of the real index, the logical index, its name, one long value entry and the end
  // marker, 243 bytes in total.
  EXPECT_EQ(bytes.size(), 63u + 12 + 2 * 25 + (2 + 4) + (2 + 12) + 52 + 28 + (2 + 4) + 10 + 2);
  const TableDefinition back = TableDefinition::DecodeFrom(bytes.data(), bytes.size());
  ASSERT_EQ(back.real_indexes.size(), 1u);
  EXPECT_EQ(back.real_indexes[0].unique_count, 9u);
  EXPECT_EQ(back.real_indexes[0].root_page, 8u);
  EXPECT_EQ(back.real_indexes[0].map, (RowPointer{6, 17}));
  ASSERT_EQ(back.real_indexes[0].columns.size(), 1u);
  EXPECT_EQ(back.logical_indexes[0].name, u"Id");
  EXPECT_EQ(back.logical_indexes[0].related_index, kNoRelatedIndex);
  ASSERT_EQ(back.long_value_maps.size(), 1u);
  EXPECT_EQ(back.long_value_maps[0].free, (RowPointer{6, 11}));
  EXPECT_EQ(back.Encode(), bytes);

  // The first cut ends inside the header, the second loses only the last byte of the end marker.
  // Both have to throw before the decoder reads past the buffer.
  for (std::size_t cut : {std::size_t{10}, bytes.size() - 1}) {
    Bytes shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(TableDefinition::DecodeFrom(shorter.data(), shorter.size()), Error) << cut;
  }
}

// The compressed form costs two marker bytes plus one byte per character, the plain form two per
// character. With two characters both take 4 bytes and plain wins; with three it is 5 against 6.
// One character that does not compress makes the whole text plain.
TEST(TextCodecTest, CompressesOnlyWhereItIsAllowedAndShorter) {
  struct Case {
    std::u16string text;
    bool allowed;
    Bytes bytes;
  };
  const std::u16string long_latin(1025, u'a');
  const Case cases[] = {
      {u"", true, {}},
      {u"a", true, Hex({0x61, 0x00})},
      {u"ab", true, Hex({0x61, 0x00, 0x62, 0x00})},
      {u"abc", true, Hex({0xFF, 0xFE, 0x61, 0x62, 0x63})},
      {u"abc", false, Hex({0x61, 0x00, 0x62, 0x00, 0x63, 0x00})},
      {u"C\u00F4te", true, Hex({0xFF, 0xFE, 0x43, 0xF4, 0x74, 0x65})},
      {u"\u4E2D\u56FD\u5E7F", true, Hex({0x2D, 0x4E, 0xFD, 0x56, 0x7F, 0x5E})},
      {u"ab\u4E2D", true, Hex({0x61, 0x00, 0x62, 0x00, 0x2D, 0x4E})},
  };
  for (const Case& c : cases) {
    Bytes out(EncodedTextSize(c.text, c.allowed));
    EXPECT_EQ(EncodeText(c.text, c.allowed, out.data()), out.size());
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(DecodeText(out.data(), out.size()), c.text);
  }
  // Above 1024 characters the plain form is used even though it is longer: 1025 letters take 2050
  // bytes, while 1024 take 2 + 1024 = 1026.
  EXPECT_EQ(EncodedTextSize(long_latin, true), 2 * long_latin.size());
  EXPECT_EQ(EncodedTextSize(std::u16string(1024, u'a'), true), 1026u);
}

TEST(TextCodecTest, DecodesModeToggles) {
  // After the marker the text starts compressed: 61 is "a", 00 switches to two-byte characters, 34
  // 04 is U+0434, 00 switches back and 62 is "b".
  const Bytes stored = Hex({0xFF, 0xFE, 0x61, 0x00, 0x34, 0x04, 0x00, 0x62});
  EXPECT_EQ(DecodeText(stored.data(), stored.size()), u"a\u0434b");
}

TEST(TextCodecTest, Utf8ForMessagesJoinsSurrogatePairs) {
  EXPECT_EQ(ToUtf8(u"IP\u00E9\u4E2D"), "IP\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(RowTest, EncodesIpTableRowByteForByte) {
  const TableDefinition t = testing::IpTable(6, 31);
  const RowLayout layout(t);
  // The 31 bytes are 2 for the column count, 16 for two Currency values, 2 for eod, 8 for four
  // offsets, 2 for the variable count and 1 for the mask.
  EXPECT_EQ(layout.BaseRowSize(), 31u);
  RowBuilder row(layout);
  row.Clear();
  row.SetInteger(0, 10000);    // StartIPNum 1
  row.SetText(1, u"0.0.0.1");  // compressed: 9 bytes
  row.SetInteger(2, 2550000);  // EndIPNum 255
  row.SetText(3, u"");         // empty, not null
  row.SetText(5, u"\u4E2D");   // plain: 2 bytes; Country stays null
  EXPECT_EQ(row.Size(), 31u + 9 + 2);
  // Offsets are stored last column first, with eod ahead of them, so a length is the entry before
  // minus the entry itself: 29 - 27 = 2 for Local, 27 - 18 = 9 for StartIPText. EndIPText and
  // Country both come out zero bytes long, and only the mask tells the empty text from the null:
  // bit 4 is clear in 0x2F.
  const Bytes expected = Hex({
      0x06, 0x00,                                           // column count
      0x10, 0x27, 0,    0,    0,    0,    0,    0,          // StartIPNum
      0xF0, 0xE8, 0x26, 0,    0,    0,    0,    0,          // EndIPNum
      0xFF, 0xFE, '0',  '.',  '0',  '.',  '0',  '.',  '1',  // StartIPText at 18
      0x2D, 0x4E,                                           // Local at 27
      0x1D, 0x00,                                           // eod 29
      0x1B, 0x00, 0x1B, 0x00, 0x1B, 0x00, 0x12, 0x00,       // var 3, 2, 1, 0
      0x04, 0x00,                                           // var count
      0x2F,                                                 // columns 0-3 and 5 not null
  });
  EXPECT_EQ(row.Encode(), expected);

  const Bytes bytes = row.Encode();
  const RowReader reader(layout, bytes.data(), bytes.size());
  EXPECT_EQ(reader.Integer(0), 10000);
  EXPECT_EQ(reader.Text(1), u"0.0.0.1");
  EXPECT_EQ(reader.Integer(2), 2550000);
  EXPECT_FALSE(reader.IsNull(3));
  EXPECT_EQ(reader.Text(3), u"");
  EXPECT_TRUE(reader.IsNull(4));
  EXPECT_EQ(reader.Text(5), u"\u4E2D");
}

// The encoding of texts, eight characters at a time, must store the compressed form exactly
// when every character compresses and plain UCS-2 otherwise, whatever the length and
// wherever a character that cannot be compressed sits.
TEST(RowTest, TextsAreStoredAsTheTextCodecStoresThem) {
  const TableDefinition t = testing::IpTable(6, 31);
  const RowLayout layout(t);
  RowBuilder row(layout);
  // A look at the low byte alone would misjudge these: U+0100 ends in 00, and U+FF01 in 01, the
  // same as U+0001. U+0000 is there because a zero byte inside the compressed form switches modes.
  const char16_t odd[] = {u'\0', u'\u00FF', u'\u0100', u'\u4E2D', u'\u0001', u'\uFF01'};
  // Up to 40 characters gives five whole groups of eight and every remainder, with the odd
  // character at each place. When at equals n nothing is replaced and the text is plain letters.
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {
      for (char16_t c : odd) {
        std::u16string text;
        for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
        if (at < n) text[at] = c;
        row.Clear();
        row.SetText(4, text);
        const Bytes bytes = row.Encode();
        Bytes expected;
        if (CompressesText(text)) expected = {0xFF, 0xFE};
        for (char16_t ch : text) {
          expected.push_back(static_cast<std::uint8_t>(ch));
          if (!CompressesText(text)) expected.push_back(static_cast<std::uint8_t>(ch >> 8));
        }
        const RowReader reader(layout, bytes.data(), bytes.size());
        ASSERT_EQ(reader.Raw(4), expected) << n << " " << at << " " << int(c);
        ASSERT_EQ(reader.Text(4), text);
      }
    }
  }
}

TEST(RowTest, ChecksWhatAColumnCanTake) {
  const TableDefinition t = testing::IpTable(6, 31);
  const RowLayout layout(t);
  RowBuilder row(layout);
  row.Clear();
  EXPECT_NO_THROW(row.SetText(4, std::u16string(255, u'\u4E2D')));
  // The limit is on characters: compressed, 256 letters would take only 258 bytes, fewer than the
  // 510 accepted one line up.
  EXPECT_THROW(row.SetText(4, std::u16string(256, u'a')), Error);
  EXPECT_NO_THROW(row.SetText(1, u"255.255.255.255"));
  EXPECT_THROW(row.SetText(1, u"255.255.255.2555"), Error);
  EXPECT_THROW(row.SetText(0, u"x"), Error);
  EXPECT_THROW(row.SetInteger(1, 1), Error);
  EXPECT_THROW(row.SetInteger(6, 1), Error);
  // Replacing a value updates the size rather than adding to it.
  row.Clear();
  row.SetText(4, std::u16string(200, u'\u4E2D'));
  row.SetText(4, u"abc");
  EXPECT_EQ(row.Size(), 31u + 5);
}

TEST(RowTest, ARowOverTheLimitIsRefusedWithTheOldValueKept) {
  const TableDefinition t = testing::WideTable(6, 0);  // 12 × Text(255), none compressed
  const RowLayout layout(t);
  RowBuilder row(layout);
  row.Clear();
  const std::u16string full(255, u'\u4E2D');
  for (std::size_t c = 0; c < 7; ++c) row.SetText(c, full);
  // 2 count + 2 mask + 2 × (12 offsets + eod + var count) + 7 × 510 = 3602: 458 bytes left.
  EXPECT_EQ(row.Size(), 3602u);
  row.SetText(7, u"kept");
  // 510 bytes do not fit into 458, and neither do 230 × 2 = 460; 'x' is not compressed in these
  // columns. The old "kept" has to stay in both cases.
  EXPECT_THROW(row.SetText(7, full), Error);
  EXPECT_THROW(row.SetText(7, std::u16string(230, u'x')), Error);
  EXPECT_EQ(row.Size(), 3602u + 8);
  const Bytes encoded = row.Encode();
  EXPECT_EQ(RowReader(layout, encoded.data(), encoded.size()).Text(7), u"kept");
  // The four characters being replaced no longer count, so 229 × 2 = 458 bytes bring the row to
  // exactly 3602 + 458 = 4060.
  row.SetText(7, std::u16string(229, u'x'));
  EXPECT_EQ(row.Size(), kMaxRowSize);
}

TEST(RowTest, FixedTypesBooleansAndRanges) {
  TableDefinition t;
  const std::uint8_t types[] = {kTypeByte, kTypeInteger, kTypeLong, kTypeDouble, kTypeBoolean};
  const std::uint16_t widths[] = {1, 2, 4, 8, 0};
  std::uint16_t offset = 0;
  for (std::uint16_t i = 0; i < 5; ++i) {
    ColumnDefinition c;
    c.type = types[i];
    c.number = i;
    c.flags = kColumnFlagFixed | kColumnFlagUpdatable;
    c.fixed_offset = offset;
    c.length = widths[i];
    // A Boolean is 0 bytes wide, so offsets run 0, 1, 3, 7, 15 and the fixed area ends at 15. Its
    // value lives in the mask.
    offset = static_cast<std::uint16_t>(offset + widths[i]);
    t.columns.push_back(c);
  }
  const RowLayout layout(t);
  RowBuilder row(layout);
  row.Clear();
  EXPECT_THROW(row.SetInteger(0, 256), Error);
  EXPECT_THROW(row.SetInteger(0, -1), Error);
  EXPECT_THROW(row.SetInteger(1, 32768), Error);
  EXPECT_THROW(row.SetInteger(2, 2147483648LL), Error);
  row.SetInteger(0, 255);
  row.SetInteger(1, -32768);
  row.SetInteger(2, -2147483648LL);
  row.SetDouble(3, 27293.0);
  row.SetBoolean(4, true);
  const Bytes bytes = row.Encode();
  // no variable columns: count, fixed area, mask only
  EXPECT_EQ(bytes.size(), 2u + 15 + 1);
  // The Double lies at offset 7 of the fixed area, which follows the two count bytes, so it starts
  // at 2 + 7 = 9.
  EXPECT_EQ(Slice(bytes.data() + 9, 8), Hex({0, 0, 0, 0, 0x40, 0xA7, 0xDA, 0x40}));
  EXPECT_EQ(bytes.back(), 0x1F);
  const RowReader reader(layout, bytes.data(), bytes.size());
  EXPECT_EQ(reader.Integer(0), 255);
  EXPECT_EQ(reader.Integer(1), -32768);
  EXPECT_EQ(reader.Integer(2), -2147483648LL);
  EXPECT_EQ(reader.Double(3), 27293.0);
  EXPECT_TRUE(reader.Boolean(4));
  row.SetBoolean(4, false);
  // For a Boolean the mask bit is the value and not a null flag: false clears bit 4, turning 0x1F
  // into 0x0F.
  EXPECT_EQ(row.Encode().back(), 0x0F);
}

// Jet's own tables have number columns stored among the variable ones (MSysAccessObjects.ID).
TEST(RowTest, NumberColumnsMayBeVariable) {
  TableDefinition t;
  ColumnDefinition id;
  id.type = kTypeLong;
  id.flags = kColumnFlagUpdatable;  // not fixed
  id.length = 4;
  t.columns = {id};
  const RowLayout layout(t);
  RowBuilder row(layout);
  row.Clear();
  row.SetInteger(0, -2);
  const Bytes bytes = row.Encode();
  // count, the value, eod, its offset, var count, mask
  EXPECT_EQ(bytes, Hex({1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 6, 0, 2, 0, 1, 0, 0x01}));
  EXPECT_EQ(RowReader(layout, bytes.data(), bytes.size()).Integer(0), -2);
  // A value shorter than its type is damage, not something to read past.
  const Bytes cut = Hex({1, 0, 0xFE, 0xFF, 4, 0, 2, 0, 1, 0, 0x01});
  EXPECT_THROW(RowReader(layout, cut.data(), cut.size()).Integer(0), Error);
}

TEST(RowTest, SelfContradictingDefinitionsAreRefused) {
  const auto layout_of = [](std::uint8_t type, std::uint8_t flags, std::uint16_t length,
                            std::uint16_t offset, std::uint16_t var_index) {
    TableDefinition t;
    ColumnDefinition c;
    c.type = type;
    c.flags = flags;
    c.length = length;
    c.fixed_offset = offset;
    c.var_index = var_index;
    t.columns = {c, c};
    t.columns[1].number = 1;
    // t ends with this call, so the lambda keeps a copy, and the layout is built only inside
    // EXPECT_THROW.
    return [t] { RowLayout{t}; };
  };
  const std::uint8_t fixed = kColumnFlagFixed | kColumnFlagUpdatable;
  EXPECT_THROW(layout_of(kTypeCurrency, fixed, 2, 0, 0)(), Error);  // too short
  EXPECT_THROW(layout_of(kTypeLong, fixed, 4, 4090, 0)(), Error);   // past any row
  EXPECT_THROW(layout_of(kTypeText, kColumnFlagUpdatable, 512, 0, 0)(), Error);
  EXPECT_THROW(layout_of(kTypeText, kColumnFlagUpdatable, 20, 0, 9)(), Error);  // var slot
  EXPECT_NO_THROW(layout_of(kTypeLong, fixed, 4, 0, 0)());
  TableDefinition twice = testing::IpTable(6, 31);
  twice.columns[1].number = 0;
  EXPECT_THROW(RowLayout{twice}, Error);
}

TEST(UsageMapTest, InlineMapRoundTripsLikeJetsGlobalMap) {
  PageSet free_pages;
  for (std::uint32_t p = 16; p < 512; ++p) free_pages.Add(p);
  // 64 bytes map 64 × 8 = 512 pages from page 0. In the row come the type, a four-byte first page
  // and the bitmap, lowest bit first: pages 0 to 15 are two zero bytes, 16 to 23 give the first
  // 0xFF.
  const UsageMap map = UsageMap::Inline(0, 64, free_pages);
  Bytes row(kMapRowSize);
  map.EncodeTo(row.data(), row.size());
  EXPECT_EQ(Slice(row.data(), 8), Hex({0x00, 0, 0, 0, 0, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(row.back(), 0xFF);
  const UsageMap back = UsageMap::DecodeFrom(row.data(), row.size());
  EXPECT_EQ(back.Pages({}).Pages(), free_pages.Pages());
  PageSet beyond;
  beyond.Add(512);
  EXPECT_FALSE(UsageMap::InlineCovers(0, 64, beyond));
  EXPECT_TRUE(UsageMap::InlineCovers(8, 64, beyond));
  EXPECT_THROW(UsageMap::Inline(0, 64, beyond), Error);
}

TEST(UsageMapTest, ReferenceMapReadsItsBitmapPages) {
  PageSet pages;
  // A bitmap page has 4092 bytes after its header and so covers 32736 pages. 32735 is the last
  // page of slot 0, 32736 the first of slot 1, and 70000 falls into slot 2.
  for (std::uint32_t p : {17u, 18u, 32735u, 32736u, 70000u}) pages.Add(p);
  std::map<std::uint32_t, Bytes> file;
  UsageMap map;
  map.type = kMapReference;
  for (std::size_t slot = 0; slot < ReferenceSlotsFor(pages.End()); ++slot) {
    const auto at = static_cast<std::uint32_t>(100 + slot);
    file[at] = Bytes(kPageSize);
    EncodeBitmapPage(pages, slot, file[at].data());
    map.bitmap_pages.push_back(at);
  }
  EXPECT_EQ(map.bitmap_pages.size(), 3u);
  EXPECT_EQ(Slice(file[100].data(), 4), Hex({0x05, 0x01, 0x00, 0x00}));
  EXPECT_EQ(file[100][4 + 2], 0x06);  // pages 17 and 18
  Bytes row(kMapRowSize);
  map.EncodeTo(row.data(), row.size());
  EXPECT_EQ(Slice(row.data(), 9), Hex({0x01, 100, 0, 0, 0, 101, 0, 0, 0}));
  Put32(row.data() + kMapRowSize - 4, 0xFFFFFF80);  // a word seen in files: no page
  const UsageMap back = UsageMap::DecodeFrom(row.data(), row.size());
  EXPECT_EQ(back.bitmap_pages.size(), (kMapRowSize - 1) / 4);
  EXPECT_EQ(back.bitmap_pages.back(), 0u);
  // file.at throws for a page that is not there, so this also shows that slots holding 0 are
  // skipped.
  const PageSet read = back.Pages([&](std::uint32_t page, std::uint8_t* out) {
    std::memcpy(out, file.at(page).data(), kPageSize);
  });
  EXPECT_EQ(read.Pages(), pages.Pages());

  Bytes global(kPageSize);
  // The global map has the opposite sense: a set bit is a free page. 0x06 for pages 17 and 18
  // becomes 0xF9.
  EncodeFreeBitmapPage(pages, 20, 0, global.data());
  EXPECT_EQ(global[4], 0xFF);      // pages 0..7 are not in use
  EXPECT_EQ(global[4 + 2], 0xF9);  // 17, 18 in use, 16 and 19.. free
  EXPECT_EQ(global[4 + 3], 0xFF);  // beyond the file
}

}  // namespace
}  // namespace jet
