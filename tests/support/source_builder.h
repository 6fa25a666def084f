// A builder of source databases for tests, so that each fixture states its bytes plainly.
// The file is laid out as header (8 bytes), four zero bytes, then the data (records, texts,
// redirects) in the order they are added, from offset 12, then the index. Offsets below 12
// never hold a text (they read as the empty text), hence the padding. Every Add returns the
// offset at which its bytes landed, so that later fields can redirect to them.
//
//   SourceBuilder b;
//   const std::uint32_t china = b.Add(Text(u"中国"));                     // a shared text
//   b.Entry(0, b.Record(Text(u"保留地址") + Text(u"")));                  // texts in place
//   b.Entry(0x01000000, b.Record(Redirect(2, china) + Text(u"北京")));    // mode 2
//   const std::uint32_t both = b.Add(Redirect(2, china) + Text(u"上海"));
//   b.Entry(0x02000000, b.Record(Redirect(1, both)));                      // mode 1
//   const std::string bytes = b.Build();   // header points at the three entries
//
// Bytes are held in std::string; Raw({0xB0, 0xA1, 0x00}) states them one by one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

// Bytes given one by one.
std::string Raw(std::initializer_list<std::uint8_t> bytes);
// A text field: the text in code page 936, then its zero byte. Throws std::invalid_argument
// for a character the code page cannot encode.
std::string Text(std::u16string_view text);
// A text field from code page 936 bytes as stored, then its zero byte.
std::string Cp936Text(std::string_view bytes);
// A redirect field: the mode byte (1 or 2, or any byte for malformed fixtures), then the
// 3-byte little-endian target.
std::string Redirect(std::uint8_t mode, std::uint32_t target);
// The code page 936 bytes of a text, without a zero byte.
std::string EncodeCp936(std::u16string_view text);
// Little-endian integers of 3 and 4 bytes.
std::string Le3(std::uint32_t value);
std::string Le4(std::uint32_t value);

class SourceBuilder {
 public:
  static constexpr std::uint32_t kHeaderSize = 8;  // two 4-byte index offsets
  static constexpr std::uint32_t kPadding = 4;     // zero bytes that lift the data to 12

  SourceBuilder();

  // Appends bytes to the data; returns their offset.
  std::uint32_t Add(std::string_view bytes);
  // Appends a record: its 4-byte end address, then the location part (a mode byte and
  // offset, or texts). Returns the record's offset R; the location part lies at R + 4.
  std::uint32_t Record(std::string_view location, std::uint32_t end_address = 0);
  // The offset the next Add will return.
  std::uint32_t Offset() const;

  // Appends an index entry for a range starting at start whose record is at record.
  void Entry(std::uint32_t start, std::uint32_t record);
  // Overrides the header's two offsets (by default the first and last entry of the index).
  void SetHeader(std::uint32_t first, std::uint32_t last);

  // Header, data, index. With no entries and no override, the header's last offset lies
  // 7 below its first, which gives no range.
  std::string Build() const;
  // The offset the first index entry will have in Build's result.
  std::uint32_t IndexOffset() const;

 private:
  std::string data_;
  std::string index_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> header_;
};

// Writes bytes to path, replacing any file there; throws std::runtime_error on failure.
void WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace velmora::test
