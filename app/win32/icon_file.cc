#include "app/win32/icon_file.h"

#include <cstdint>

namespace velmora::app::win32 {

namespace {

// The file's directory: reserved 2 bytes, type 2 (1 = icon), image count 2.
constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kImageCount = 1;
constexpr std::uint32_t kDirectorySize = 6;
// One directory entry: width 1, height 1, colour count 1, reserved 1, planes 2, bits per pixel
// 2, image size 4, image offset 4.
constexpr std::uint32_t kEntrySize = 16;
constexpr std::uint32_t kImageOffset = kDirectorySize + kImageCount * kEntrySize;

// The image: a bitmap info header, the palette, the colour pixels (4 bits each, rows from the
// bottom up, each row padded to 4 bytes) and the mask (1 bit each, 1 where transparent, rows
// likewise). The header states twice the height, colours and mask together.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint16_t kPlanes = 1;
constexpr std::uint16_t kBitsPerPixel = 4;
constexpr std::uint32_t kColourCount = 16;
constexpr std::uint32_t kPaletteEntrySize = 4;  // blue, green, red, reserved
constexpr std::uint32_t kNoCompression = 0;
constexpr std::uint32_t kRowAlignment = 4;
constexpr std::uint32_t kBitsPerByte = 8;

constexpr std::uint32_t RowBytes(std::uint32_t bits_per_pixel) {
  const std::uint32_t bytes = (kIconSize * bits_per_pixel + kBitsPerByte - 1) / kBitsPerByte;
  return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

constexpr std::uint32_t kColourRowBytes = RowBytes(kBitsPerPixel);
constexpr std::uint32_t kMaskRowBytes = RowBytes(1);
constexpr std::uint32_t kPixelBytes = (kColourRowBytes + kMaskRowBytes) * kIconSize;
constexpr std::uint32_t kImageSize =
    kInfoHeaderSize + kColourCount * kPaletteEntrySize + kPixelBytes;

// Where the transparent pixels point in the colour bitmap: black, hidden by the mask.
constexpr std::uint8_t kMaskedColour = 0;
constexpr std::uint8_t kHighNibbleShift = 4;
constexpr std::uint8_t kTopBit = 0x80;
constexpr std::uint32_t kLowByte = 0xFF;
constexpr std::uint32_t kLowHalf = 0xFFFF;
constexpr std::uint32_t kBitsPerHalf = 16;

// Little-endian integers, low half first.
class Bytes {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & kLowByte));
    U8(static_cast<std::uint8_t>(value >> kBitsPerByte));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value & kLowHalf));
    U16(static_cast<std::uint16_t>(value >> kBitsPerHalf));
  }
  void S32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

std::uint8_t PixelAt(const IconPixels& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y * kIconSize + x)];
}

}  // namespace

std::string IconFile(const IconPixels& pixels) {
  Bytes out;
  out.U16(0);
  out.U16(kIconType);
  out.U16(kImageCount);

  out.U8(static_cast<std::uint8_t>(kIconSize));
  out.U8(static_cast<std::uint8_t>(kIconSize));
  out.U8(static_cast<std::uint8_t>(kColourCount));
  out.U8(0);
  out.U16(kPlanes);
  out.U16(kBitsPerPixel);
  out.U32(kImageSize);
  out.U32(kImageOffset);

  out.U32(kInfoHeaderSize);
  out.S32(kIconSize);
  out.S32(2 * kIconSize);
  out.U16(kPlanes);
  out.U16(kBitsPerPixel);
  out.U32(kNoCompression);
  out.U32(kPixelBytes);
  out.S32(0);  // pixels per metre, horizontally and vertically: not stated
  out.S32(0);
  out.U32(kColourCount);
  out.U32(0);  // every colour is important

  for (const IconRgb& colour : kClassicPalette) {
    out.U8(colour.blue);
    out.U8(colour.green);
    out.U8(colour.red);
    out.U8(0);
  }

  for (int y = kIconSize - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < kIconSize; x += 2) {
      std::uint8_t pair = 0;
      for (int half = 0; half < 2; ++half) {
        std::uint8_t index = PixelAt(pixels, x + half, y);
        if (index == kIconTransparent) index = kMaskedColour;
        pair = static_cast<std::uint8_t>(pair | (half == 0 ? index << kHighNibbleShift : index));
      }
      out.U8(pair);
      ++written;
    }
    for (; written < kColourRowBytes; ++written) out.U8(0);
  }

  for (int y = kIconSize - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < kIconSize; x += static_cast<int>(kBitsPerByte)) {
      std::uint8_t bits = 0;
      for (std::uint32_t bit = 0; bit < kBitsPerByte; ++bit) {
        if (PixelAt(pixels, x + static_cast<int>(bit), y) == kIconTransparent) {
          bits = static_cast<std::uint8_t>(bits | (kTopBit >> bit));
        }
      }
      out.U8(bits);
      ++written;
    }
    for (; written < kMaskRowBytes; ++written) out.U8(0);
  }
  return out.Take();
}

}  // namespace velmora::app::win32
