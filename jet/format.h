// The constants of the Jet 4 file format: every offset, code and limit the codecs read or
// write, each with what it is made of. Integers in the file are little-endian unless a
// comment says otherwise. Offsets are from the start of their page, row or record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet::format {

// ---- Pages ----------------------------------------------------------------------------
inline constexpr std::size_t kPageSize = 4096;        // every page, page 0 included
inline constexpr std::uint32_t kMaxPages = 524288;    // 2 GiB: the format's file size limit
inline constexpr std::uint32_t kDefinitionPage = 0;   // page 0: database definition
inline constexpr std::uint32_t kGlobalMapPage = 1;    // page 1: row 0 is the global usage map
inline constexpr std::uint32_t kCatalogTdefPage = 2;  // page 2: TDEF of MSysObjects
inline constexpr std::size_t kPageTypeOffset = 0;     // 1 byte: page type
inline constexpr std::size_t kPageMarkOffset = 1;     // 1 byte: 0x01 on every Jet 4 page but 0

// Page type codes (byte 0 of a page).
inline constexpr std::uint8_t kPageDefinition = 0x00;   // page 0
inline constexpr std::uint8_t kPageData = 0x01;         // rows: table data, usage maps, LVAL
inline constexpr std::uint8_t kPageTableDef = 0x02;     // table definition (TDEF)
inline constexpr std::uint8_t kPageIndexNode = 0x03;    // index node
inline constexpr std::uint8_t kPageIndexLeaf = 0x04;    // index leaf
inline constexpr std::uint8_t kPageUsageBitmap = 0x05;  // bitmap of a reference usage map
inline constexpr std::uint8_t kPageMark = 0x01;         // byte 1 of every page after page 0

// ---- Page 0: database definition --------------------------------------------------------
inline constexpr std::size_t kDbMagicOffset = 0x01;       // 3 bytes: 01 00 00
inline constexpr std::size_t kDbMagicSize = 3;            // length of that field
inline constexpr std::size_t kEngineNameOffset = 0x04;    // 16 bytes: ASCII name + NUL
inline constexpr std::size_t kEngineNameSize = 16;        // "Standard Jet DB" and its NUL
inline constexpr char kEngineName[] = "Standard Jet DB";  // the engine that wrote the file
inline constexpr std::size_t kVersionOffset = 0x14;       // 4 bytes: format version
inline constexpr std::uint8_t kVersionJet4 = 0x01;        // byte 0x14 of a Jet 4 file
inline constexpr std::size_t kMaskOffset = 0x18;          // first byte of the RC4-masked area
inline constexpr std::size_t kMaskSize = 128;             // masked bytes 0x18..0x97
inline constexpr std::uint8_t kMaskKey[] = {0xC7, 0xDA, 0x39, 0x6B};  // RC4 key of the mask
inline constexpr std::size_t kMaskKeySize = 4;                        // bytes in that key
inline constexpr std::size_t kHeaderWordsOffset = 0x18;  // 6 × 4 bytes, masked: constant words
inline constexpr std::size_t kHeaderWordCount = 6;       // words at 0x18, 0x1C, ... 0x2C
inline constexpr std::size_t kCodePageOffset = 0x3C;     // 2 bytes, masked: default code page
inline constexpr std::uint16_t kCodePage1252 = 1252;     // the code page Jet writes
inline constexpr std::size_t kDatabaseKeyOffset = 0x3E;  // 4 bytes, masked: page encryption key
inline constexpr std::size_t kPasswordOffset = 0x42;     // 40 bytes, masked: password ^ date mask
inline constexpr std::size_t kPasswordSize = 40;         // 20 UCS-2 characters
inline constexpr std::size_t kBuildOffset = 0x6A;        // 4 bytes, masked: engine build
inline constexpr std::size_t kSortOrderOffset = 0x6E;    // 4 bytes, masked: LCID + sort version
inline constexpr std::uint32_t kSortGeneralLegacy = 0x00000409;  // LCID 1033, version 0
inline constexpr std::size_t kCreationDateOffset = 0x72;         // 8 bytes, masked: OLE date double
inline constexpr std::size_t kTrailerWordOffset = 0x98;  // 4 bytes, plain: 0x654 in Jet files
inline constexpr std::size_t kTrailerTextOffset = 0x9C;  // 4 bytes, plain: "4.0" + NUL
inline constexpr std::size_t kCellsOffset = 0xE00;       // 512 bytes: 256 two-byte cells
inline constexpr std::size_t kCellsSize = 512;           // to the end of page 0

// ---- Data page (type 0x01) ----------------------------------------------------------------
inline constexpr std::size_t kDataFreeSpaceOffset = 0x02;     // 2 bytes: free bytes on the page
inline constexpr std::size_t kDataOwnerOffset = 0x04;         // 4 bytes: TDEF page of the owner
inline constexpr std::size_t kDataUnknownOffset = 0x08;       // 4 bytes: 0 as Jet writes it
inline constexpr std::size_t kDataRowCountOffset = 0x0C;      // 2 bytes: row slots on the page
inline constexpr std::size_t kDataOffsetTable = 0x0E;         // 2 bytes per slot, slot 0 first
inline constexpr std::size_t kDataHeaderSize = 0x0E;          // bytes before the offset table
inline constexpr std::size_t kRowSlotSize = 2;                // one offset-table entry
inline constexpr std::uint16_t kRowOffsetMask = 0x1FFF;       // offset bits of a slot
inline constexpr std::uint16_t kRowDeletedFlag = 0x8000;      // slot of a deleted row
inline constexpr std::uint16_t kRowOverflowFlag = 0x4000;     // slot holding a row pointer
inline constexpr std::size_t kMaxRowsPerPage = 255;           // row number is one byte
inline constexpr std::uint32_t kOwnerUsageMaps = 0;           // owner field of usage-map pages
inline constexpr std::uint32_t kOwnerLongValue = 0x4C41564C;  // owner field "LVAL"
inline constexpr std::uint16_t kEmptyDataPageFree = kPageSize - kDataHeaderSize;  // 4082

// ---- Row pointers (usage maps, index entries) ---------------------------------------------
inline constexpr std::size_t kRowPointerSize = 4;    // 1 byte row number + 3 bytes page
inline constexpr unsigned kRowPointerPageShift = 8;  // page in bits 8..31 of the LE word

// ---- TDEF page (type 0x02) and header ---------------------------------------------------
inline constexpr std::size_t kTdefFreeSpaceOffset = 0x02;    // 2 bytes: 4096 - tdef_len - 8
inline constexpr std::size_t kTdefNextPageOffset = 0x04;     // 4 bytes: continuation page, 0 none
inline constexpr std::size_t kTdefPageHeaderSize = 8;        // definition resumes here on pages
inline constexpr std::size_t kTdefLengthOffset = 0x08;       // 4 bytes: definition length
inline constexpr std::size_t kTdefMagicOffset = 0x0C;        // 4 bytes: kTdefMagic
inline constexpr std::uint32_t kTdefMagic = 1625;            // 0x0659, also in column records
inline constexpr std::size_t kTdefRowCountOffset = 0x10;     // 4 bytes: rows in the table
inline constexpr std::size_t kTdefAutoNumberOffset = 0x14;   // 4 bytes: next autonumber
inline constexpr std::size_t kTdefAutoFlagOffset = 0x18;     // 1 byte: 0x01
inline constexpr std::uint8_t kTdefAutoFlag = 0x01;          // what Jet writes there
inline constexpr std::size_t kTdefTableTypeOffset = 0x28;    // 1 byte: 'S' system, 'N' user
inline constexpr std::uint8_t kTableTypeSystem = 0x53;       // 'S'
inline constexpr std::uint8_t kTableTypeUser = 0x4E;         // 'N'
inline constexpr std::size_t kTdefMaxColumnsOffset = 0x29;   // 2 bytes: columns incl. deleted
inline constexpr std::size_t kTdefVarColumnsOffset = 0x2B;   // 2 bytes: variable-length columns
inline constexpr std::size_t kTdefColumnCountOffset = 0x2D;  // 2 bytes: columns
inline constexpr std::size_t kTdefLogicalIndexCountOffset = 0x2F;  // 4 bytes
inline constexpr std::size_t kTdefRealIndexCountOffset = 0x33;     // 4 bytes
inline constexpr std::size_t kTdefOwnedMapOffset = 0x37;  // 4 bytes: row pointer, owned pages
inline constexpr std::size_t kTdefFreeMapOffset = 0x3B;   // 4 bytes: row pointer, free pages
inline constexpr std::size_t kTdefHeaderSize = 0x3F;      // 63 bytes, page header included
inline constexpr std::uint16_t kTdefTerminator = 0xFFFF;  // last 2 bytes of a definition

// Real-index count block, one per real index, right after the header.
inline constexpr std::size_t kIndexCountBlockSize = 12;    // 4 unknown + 4 unique keys + 4 zero
inline constexpr std::size_t kIndexCountUniqueOffset = 4;  // 4 bytes: unique key values

// Column descriptor (25 bytes).
inline constexpr std::size_t kColumnSize = 25;              // one descriptor
inline constexpr std::size_t kColumnTypeOffset = 0;         // 1 byte: type code
inline constexpr std::size_t kColumnMagicOffset = 1;        // 4 bytes: kTdefMagic
inline constexpr std::size_t kColumnNumberOffset = 5;       // 2 bytes: physical column number
inline constexpr std::size_t kColumnVarIndexOffset = 7;     // 2 bytes: slot in var offsets
inline constexpr std::size_t kColumnIdOffset = 9;           // 2 bytes: display position
inline constexpr std::size_t kColumnMiscOffset = 11;        // 4 bytes: sort order or precision
inline constexpr std::size_t kColumnFlagsOffset = 15;       // 1 byte: kColumnFlag*
inline constexpr std::size_t kColumnExtFlagsOffset = 16;    // 1 byte: kColumnExt*
inline constexpr std::size_t kColumnZeroOffset = 17;        // 4 bytes: 0
inline constexpr std::size_t kColumnFixedOffset = 21;       // 2 bytes: place in the fixed area
inline constexpr std::size_t kColumnLengthOffset = 23;      // 2 bytes: bytes (Text: 2 × chars)
inline constexpr std::uint8_t kColumnFlagFixed = 0x01;      // fixed-length column
inline constexpr std::uint8_t kColumnFlagUpdatable = 0x02;  // may be null, always set
inline constexpr std::uint8_t kColumnFlagAutoLong = 0x04;   // autonumber Long
inline constexpr std::uint8_t kColumnFlagSystem = 0x10;     // set by Jet on system columns
inline constexpr std::uint8_t kColumnExtCompressed = 0x01;  // compressed unicode allowed

// Column type codes.
inline constexpr std::uint8_t kTypeBoolean = 0x01;   // value in the null mask only
inline constexpr std::uint8_t kTypeByte = 0x02;      // 1 byte
inline constexpr std::uint8_t kTypeInteger = 0x03;   // int16
inline constexpr std::uint8_t kTypeLong = 0x04;      // int32
inline constexpr std::uint8_t kTypeCurrency = 0x05;  // int64, value × 10000
inline constexpr std::uint8_t kTypeSingle = 0x06;    // float
inline constexpr std::uint8_t kTypeDouble = 0x07;    // double
inline constexpr std::uint8_t kTypeDate = 0x08;      // OLE date double
inline constexpr std::uint8_t kTypeBinary = 0x09;    // up to 255 bytes, variable
inline constexpr std::uint8_t kTypeText = 0x0A;      // up to 255 characters, variable
inline constexpr std::uint8_t kTypeOle = 0x0B;       // long binary, 12-byte descriptor in row
inline constexpr std::uint8_t kTypeMemo = 0x0C;      // long text, 12-byte descriptor in row
inline constexpr std::uint8_t kTypeGuid = 0x0F;      // 16 bytes
inline constexpr std::uint8_t kTypeNumeric = 0x10;   // 17 bytes decimal
inline constexpr std::uint32_t kSortOrderMisc = kSortGeneralLegacy;  // misc field of columns

// Bytes of a whole-number type (Byte, Integer, Long, Currency); 0 for every other type.
constexpr std::size_t IntegerWidth(std::uint8_t type) {
  switch (type) {
    case kTypeByte:
      return 1;
    case kTypeInteger:
      return 2;
    case kTypeLong:
      return 4;
    case kTypeCurrency:
      return 8;
    default:
      return 0;
  }
}

inline constexpr std::size_t kNameLengthSize = 2;  // 2-byte byte length before a UCS-2 name

// Real index definition (52 bytes).
inline constexpr std::size_t kRealIndexSize = 52;            // one definition
inline constexpr std::size_t kRealIndexMagicOffset = 0;      // 4 bytes: kRealIndexMagic
inline constexpr std::uint32_t kRealIndexMagic = 1923;       // 0x0783
inline constexpr std::size_t kRealIndexColumnsOffset = 4;    // 10 × (2 column + 1 flags)
inline constexpr std::size_t kRealIndexColumnSlots = 10;     // columns an index may have
inline constexpr std::size_t kRealIndexColumnSlotSize = 3;   // 2-byte number + 1-byte flags
inline constexpr std::uint16_t kRealIndexNoColumn = 0xFFFF;  // an unused slot
inline constexpr std::uint8_t kIndexColumnAscending = 0x01;  // column flag
inline constexpr std::size_t kRealIndexMapOffset = 34;       // 4 bytes: usage map pointer
inline constexpr std::size_t kRealIndexRootOffset = 38;      // 4 bytes: first index page
inline constexpr std::size_t kRealIndexUnknownOffset = 42;   // 4 bytes: 0
inline constexpr std::size_t kRealIndexFlagsOffset = 46;     // 1 byte: kIndexFlag*
inline constexpr std::uint8_t kIndexFlagUnique = 0x01;       // unique keys
inline constexpr std::uint8_t kIndexFlagIgnoreNulls = 0x02;  // nulls not indexed
inline constexpr std::uint8_t kIndexFlagRequired = 0x08;     // nulls refused
inline constexpr std::uint8_t kIndexFlagJet4 = 0x80;         // set by Jet 4 on every index

// Logical index definition (28 bytes).
inline constexpr std::size_t kLogicalIndexSize = 28;              // one definition
inline constexpr std::size_t kLogicalIndexMagicOffset = 0;        // 4 bytes: kTdefMagic
inline constexpr std::size_t kLogicalIndexNumberOffset = 4;       // 4 bytes: its own number
inline constexpr std::size_t kLogicalIndexRealOffset = 8;         // 4 bytes: real index used
inline constexpr std::size_t kLogicalIndexRelTypeOffset = 12;     // 1 byte: related table type
inline constexpr std::size_t kLogicalIndexRelIndexOffset = 13;    // 4 bytes: related index
inline constexpr std::size_t kLogicalIndexRelTdefOffset = 17;     // 4 bytes: related TDEF page
inline constexpr std::size_t kLogicalIndexCascadeUpOffset = 21;   // 1 byte
inline constexpr std::size_t kLogicalIndexCascadeDelOffset = 22;  // 1 byte
inline constexpr std::size_t kLogicalIndexTypeOffset = 23;        // 1 byte: kIndexType*
inline constexpr std::uint32_t kNoRelatedIndex = 0xFFFFFFFF;      // no foreign key
inline constexpr std::uint8_t kIndexTypeNormal = 0;               // plain index
inline constexpr std::uint8_t kIndexTypePrimary = 1;              // primary key
inline constexpr std::uint8_t kIndexTypeForeign = 2;              // foreign key

// Long-value column map entry in the TDEF trailer.
inline constexpr std::size_t kLongValueMapSize = 10;  // 2 column + 4 owned map + 4 free map

// ---- Rows -----------------------------------------------------------------------------------
inline constexpr std::size_t kRowColumnCountSize = 2;     // 2 bytes at the row start
inline constexpr std::size_t kRowFixedStart = 2;          // the fixed area follows the count
inline constexpr std::size_t kRowVarOffsetSize = 2;       // each var offset, the eod, the var count
inline constexpr std::size_t kMaxRowSize = 4060;          // largest row Jet accepts
inline constexpr std::size_t kMaxTextChars = 255;         // Text column limit
inline constexpr std::size_t kMaxCompressedChars = 1024;  // longest compressible text
inline constexpr std::size_t kMinCompressedChars = 3;     // shorter texts gain nothing
inline constexpr std::uint8_t kCompressedMark0 = 0xFF;    // compressed text starts FF FE
inline constexpr std::uint8_t kCompressedMark1 = 0xFE;    // second byte of that mark
inline constexpr std::uint8_t kCompressedToggle = 0x00;   // switches compressed/plain mode
inline constexpr std::size_t kLongValueDescriptorSize = 12;  // memo/OLE value in the row
inline constexpr std::int64_t kCurrencyScale = 10000;        // currency = value × 10000

// ---- Usage maps ---------------------------------------------------------------------------
inline constexpr std::uint8_t kMapInline = 0x00;         // type 0: start page + bitmap
inline constexpr std::uint8_t kMapReference = 0x01;      // type 1: pointers to bitmap pages
inline constexpr std::size_t kMapTypeOffset = 0;         // 1 byte: map type
inline constexpr std::size_t kInlineStartOffset = 1;     // 4 bytes: first page covered
inline constexpr std::size_t kInlineBitmapOffset = 5;    // bitmap, LSB first
inline constexpr std::size_t kReferencePagesOffset = 1;  // 4 bytes per bitmap page, 0 = none
inline constexpr std::size_t kMapRowSize = 69;           // usage-map row Jet writes
inline constexpr std::size_t kBitmapPageHeaderSize = 4;  // 05 01 00 00
inline constexpr std::size_t kBitmapPageBits = (kPageSize - kBitmapPageHeaderSize) * 8;  // 32736

// ---- Catalog (MSysObjects) --------------------------------------------------------------
inline constexpr std::int32_t kTablesContainerId = 0x0F000001;  // parent of every table
inline constexpr std::int16_t kObjectTypeTable = 1;             // Type of a local table

// ---- Lock file ------------------------------------------------------------------------------
inline constexpr std::size_t kLockRecordSize = 64;    // one user
inline constexpr std::size_t kLockComputerSize = 32;  // bytes 0..31: computer name
inline constexpr std::size_t kLockAccountSize = 32;   // bytes 32..63: account name
inline constexpr char kLockAccount[] = "Admin";       // Jet's default account

}  // namespace jet::format
