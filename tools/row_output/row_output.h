// The rows of IPTABLE as velmora-dump and velmora-lookup print them: six tab-separated fields
// (StartIPNum, StartIPText, EndIPNum, EndIPText, Country, Local), texts in UTF-8 with \\, \t,
// \n and \r escaped, gathered in a buffer and written to standard output in large pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "target/range_table.h"

namespace velmora {

class RowOutput {
 public:
  RowOutput();

  void Append(std::string_view text) { buffer_.append(text); }
  void Append(char c) { buffer_.push_back(c); }
  // A whole number in decimal.
  void Number(std::int64_t value);
  // A currency value (a count of ten-thousandths): whole numbers as Number writes them, others
  // with their four decimals ("0.5000").
  void Currency(std::int64_t scaled);
  // The dotted text of an address, as a conversion writes it.
  void Address(std::int64_t value);
  // UTF-8 with the four escapes; a lone surrogate becomes U+FFFD.
  void Text(std::u16string_view text);

  // The row of a range as a conversion writes it: its texts computed from start and end, the
  // last row's end text the fixed one, then a newline.
  void Range(std::int64_t start, const range_table::RowEnd& end, std::u16string_view country,
             std::u16string_view local);

  // Where the next line begins in what is gathered, and that line taken back: a line cut
  // short by a failure is never written, as the buffer goes out only between lines.
  std::size_t Mark() const { return buffer_.size(); }
  void Rewind(std::size_t mark) { buffer_.resize(mark); }

  // Writes the buffer once it has grown large.
  void MaybeFlush();
  // Writes the buffer; false once a write to standard output has failed.
  bool Flush();
  // Flush, then flush standard output; false if anything failed.
  bool Finish();

 private:
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace velmora
