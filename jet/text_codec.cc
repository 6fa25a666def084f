/*
 * Converts text between UTF-16 in memory and the two byte forms of a text column: two bytes per
 * character, low byte first, or a two-byte mark followed mainly by single bytes. EncodeText
 * chooses the form while it writes, and EncodedTextSize must reach the same choice through
 * CompressesText, so that space measured beforehand fits. DecodeText and StoredTextFault recognise
 * the compressed form by its mark and walk it with the same steps, one building the text, the
 * other counting characters. The UTF-8 functions work on text already decoded. No state is kept
 * between calls.
 */
#include "jet/text_codec.h"

#include <bit>
#include <cstring>

#include "jet/bytes.h"
#include "jet/format.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_TEXT_VECTORS 1
#endif

namespace jet {

using namespace format;

namespace {

constexpr char16_t kLastCompressibleChar = 0xFF;  // compressed characters are single bytes

// Writes the single bytes of text into out[2..] as long as its characters compress; returns
// whether all of them did. Eight characters at a time where the vector instructions are
// there: millions of texts of a dozen characters pass through here.
bool CompressInto(std::u16string_view text, std::uint8_t* out) {
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(VELMORA_TEXT_VECTORS)
  constexpr std::size_t kLanes = 8;  // characters in one vector register
  const __m128i one = _mm_set1_epi16(1);
  const __m128i highest = _mm_set1_epi16(kLastCompressibleChar - 1);
  const __m128i zero = _mm_setzero_si128();
  const auto compressed = [&](std::size_t at) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // A character c compresses when c - 1 lies in 0..0xFE: saturated, nothing is left over.
    const __m128i over = _mm_subs_epu16(_mm_sub_epi16(chars, one), highest);
    // Zero wraps to 0xFFFF and leaves 0xFF01, 0x100 leaves 1, and 0xFF leaves 0. The mask has two
    // bits per character, so 0xFFFF means that all eight passed.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, zero)) != 0xFFFF) return false;
    // The check above keeps the packing exact; only the low eight bytes are stored, one per
    // character.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 + at), _mm_packus_epi16(chars, chars));
    return true;
  };
  // Twelve characters take steps at 0 and 4, the second rewriting bytes 4..7 with the same values.
  // Shorter texts go to the loop below, since a full load would read past their end.
  if (n >= kLanes) {
    for (; i + kLanes <= n; i += kLanes) {
      if (!compressed(i)) return false;
    }
    // The last characters in one more step that overlaps the one before.
    return i == n || compressed(n - kLanes);
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c == 0 || c > kLastCompressibleChar) return false;
    out[2 + i] = static_cast<std::uint8_t>(c);
  }
  return true;
}

}  // namespace

// Has to accept exactly what EncodeText compresses, length limits included; a change to one test
// belongs in both.
bool CompressesText(std::u16string_view text) {
  if (text.size() < kMinCompressedChars || text.size() > kMaxCompressedChars) return false;
  for (char16_t c : text) {
    if (c == 0 || c > kLastCompressibleChar) return false;
  }
  return true;
}

std::size_t EncodedTextSize(std::u16string_view text, bool column_allows_compression) {
  if (column_allows_compression && CompressesText(text)) return 2 + text.size();
  return 2 * text.size();
}

// The caller provides the room: out comes without a size. A failed compression leaves at most n -
// 1 bytes from out[2] on, all overwritten by the 2 * n bytes of the plain form.
std::size_t EncodeText(std::u16string_view text, bool column_allows_compression,
                       std::uint8_t* out) {
  const std::size_t n = text.size();
  if (column_allows_compression && n >= kMinCompressedChars && n <= kMaxCompressedChars &&
      CompressInto(text, out)) {
    out[0] = kCompressedMark0;
    out[1] = kCompressedMark1;
    return 2 + n;
  }
  if constexpr (std::endian::native == std::endian::little) {
    // char16_t in memory is UCS-2LE here.
    CopyFewBytes(out, reinterpret_cast<const std::uint8_t*>(text.data()), 2 * n);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      out[2 * i] = static_cast<std::uint8_t>(text[i]);
      out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
  }
  return 2 * n;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(text, out);
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment consumes the second
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so the replacement character stands in.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::u16string DecodeText(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  if (size >= 2 && data[0] == kCompressedMark0 && data[1] == kCompressedMark1) {
    bool compressed = true;
    std::size_t i = 2;
    while (i < size) {
      // Tested in both modes before a character is read, so in a two-byte run a low byte equal to
      // the toggle ends the run.
      if (data[i] == kCompressedToggle) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        text.push_back(static_cast<char16_t>(data[i]));
        ++i;
      } else {
        // A lone last byte is dropped here, whereas StoredTextFault reports it.
        if (i + 1 >= size) break;
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        i += 2;
      }
    }
    return text;
  }
  text.resize(size / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return text;
}

// Returns the first fault as a phrase that lacks its subject, or nullptr if there is none.
// column_chars counts UTF-16 units, not bytes, so a surrogate pair uses two.
const char* StoredTextFault(const std::uint8_t* data, std::size_t size,
                            bool column_allows_compression, std::size_t column_chars) {
  std::size_t chars = 0;
  if (size >= 2 && data[0] == kCompressedMark0 && data[1] == kCompressedMark1) {
    // Readers take these two bytes as the compressed form's mark in any column.
    if (!column_allows_compression) {
      return "is stored compressed in a column that does not allow compression";
    }
    bool compressed = true;
    for (std::size_t i = 2; i < size;) {
      if (data[i] == kCompressedToggle) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        ++chars;
        ++i;
      } else {
        if (i + 1 >= size) return "ends inside a two-byte character of its compressed form";
        ++chars;
        i += 2;
      }
    }
  } else {
    if (size % 2 != 0) return "has an odd number of bytes, so it ends inside a character";
    chars = size / 2;
  }
  if (chars > column_chars) return "holds more characters than its column";
  return nullptr;
}

}  // namespace jet
