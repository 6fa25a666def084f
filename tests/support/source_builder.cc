/*
 * Assembles small source databases in memory from byte strings: free functions encode the fields,
 * and SourceBuilder collects them in separate data and index buffers that Build joins behind the
 * header. The offsets handed out are already final file offsets, because header and padding have
 * fixed sizes and the index comes last. A field or entry can therefore point at bytes added
 * earlier.
 */
#include "tests/support/source_builder.h"

#include <fstream>
#include <stdexcept>

#include "source/cp936.h"

namespace velmora::test {

namespace {

constexpr std::uint8_t kTextEnd = 0;  // ends every text field
constexpr std::uint32_t kMax3Byte = 0xFFFFFF;
constexpr std::uint32_t kEntrySize = 7;  // 4-byte start + 3-byte record offset

}  // namespace

std::string Raw(std::initializer_list<std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

std::string EncodeCp936(std::u16string_view text) {
  // The qualifier picks the encoder that returns an optional; unqualified, the name would find
  // this function and recurse.
  std::optional<std::string> bytes = velmora::EncodeCp936(text);
  if (!bytes) throw std::invalid_argument("a character of the text has no code page 936 pair");
  return *std::move(bytes);
}

std::string Text(std::u16string_view text) { return Cp936Text(EncodeCp936(text)); }

std::string Cp936Text(std::string_view bytes) {
  std::string out(bytes);
  out.push_back(static_cast<char>(kTextEnd));
  return out;
}

std::string Le3(std::uint32_t value) {
  // Without this check the top byte would be lost silently: 0x1000010 would be stored as 0x10.
  if (value > kMax3Byte) throw std::invalid_argument("offset beyond 3 bytes");
  return Raw({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16)});
}

std::string Le4(std::uint32_t value) {
  return Raw({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

std::string Redirect(std::uint8_t mode, std::uint32_t target) {
  std::string out(1, static_cast<char>(mode));
  out.append(Le3(target));
  return out;
}

SourceBuilder::SourceBuilder() : data_(kPadding, '\0') {}

std::uint32_t SourceBuilder::Offset() const {
  return kHeaderSize + static_cast<std::uint32_t>(data_.size());
}

std::uint32_t SourceBuilder::Add(std::string_view bytes) {
  const std::uint32_t at = Offset();
  data_.append(bytes);
  return at;
}

std::uint32_t SourceBuilder::Record(std::string_view location, std::uint32_t end_address) {
  const std::uint32_t at = Add(Le4(end_address));
  Add(location);
  return at;
}

void SourceBuilder::Entry(std::uint32_t start, std::uint32_t record) {
  index_.append(Le4(start));
  index_.append(Le3(record));
}

void SourceBuilder::SetHeader(std::uint32_t first, std::uint32_t last) {
  header_.emplace(first, last);
}

// Moves up with each byte added to the data, so take it after the last Add or Record.
std::uint32_t SourceBuilder::IndexOffset() const { return Offset(); }

std::string SourceBuilder::Build() const {
  const std::uint32_t first = IndexOffset();
  const std::uint32_t entries = static_cast<std::uint32_t>(index_.size()) / kEntrySize;
  // Three entries with the first at 100 give 100 + 21 - 7 = 114, the start of the last entry, not
  // its end.
  const auto [head_first, head_last] =
      header_.value_or(std::pair{first, first + entries * kEntrySize - kEntrySize});
  std::string out = Le4(head_first);
  out.append(Le4(head_last));
  out.append(data_);
  out.append(index_);
  return out;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check so that a failed flush is reported too.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace velmora::test
