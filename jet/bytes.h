// Little-endian integers in byte buffers, and the byte string the codecs pass around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace jet {

using Bytes = std::vector<std::uint8_t>;

inline std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Get64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void Put64(std::uint8_t* p, std::uint64_t v) {
  Put32(p, static_cast<std::uint32_t>(v));
  Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline double GetDouble(const std::uint8_t* p) {
  const std::uint64_t bits = Get64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void PutDouble(std::uint8_t* p, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  Put64(p, bits);
}

// Copies n bytes without a library call up to 32 bytes: rows, index entries, keys and texts
// are made of many short pieces, mostly 4 to 32 bytes, copied millions of times, here as two
// pieces of one size that may overlap.
inline void CopyFewBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  constexpr std::size_t kChunk = 16;  // the widest piece, a vector register
  if (n > kChunk) {
    if (n <= 2 * kChunk) {
      std::memcpy(to, from, kChunk);
      std::memcpy(to + n - kChunk, from + n - kChunk, kChunk);
    } else {
      std::memcpy(to, from, n);
    }
  } else if (n >= 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

inline void Append16(Bytes* out, std::uint16_t v) {
  const std::size_t at = out->size();
  out->resize(at + 2);
  Put16(out->data() + at, v);
}
inline void Append32(Bytes* out, std::uint32_t v) {
  const std::size_t at = out->size();
  out->resize(at + 4);
  Put32(out->data() + at, v);
}

}  // namespace jet
