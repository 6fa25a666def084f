#include "package/icon_file.h"

#include <cstdint>

namespace velmora::package {

namespace {

using app::IconPixels;
using app::IconRgb;
using app::kClassicPalette;
using app::kIconTransparent;

// The file's directory: reserved 2 bytes, type 2 (1 = icon), image count 2.
constexpr std::uint16_t kIconType = 1;
constexpr std::uint32_t kDirectorySize = 6;
// One directory entry per image: width 1, height 1, colour count 1, reserved 1, planes 2, bits
// per pixel 2, image size 4, image offset 4. A width or height of 256 is written as 0.
constexpr std::uint32_t kEntrySize = 16;
constexpr int kLargestByteSize = 256;

// Each image: a bitmap info header, the palette, the colour pixels (4 bits each, rows from the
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

// Where the transparent pixels point in the colour bitmap: black, hidden by the mask.
constexpr std::uint8_t kMaskedColour = 0;
constexpr std::uint8_t kHighNibbleShift = 4;
constexpr std::uint8_t kTopBit = 0x80;
constexpr std::uint32_t kLowByte = 0xFF;
constexpr std::uint32_t kLowHalf = 0xFFFF;
constexpr std::uint32_t kBitsPerHalf = 16;

std::uint32_t RowBytes(int size, std::uint32_t bits_per_pixel) {
  const std::uint32_t bytes =
      (static_cast<std::uint32_t>(size) * bits_per_pixel + kBitsPerByte - 1) / kBitsPerByte;
  return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

std::uint32_t PixelBytes(int size) {
  return (RowBytes(size, kBitsPerPixel) + RowBytes(size, 1)) * static_cast<std::uint32_t>(size);
}

std::uint32_t ImageBytes(int size) {
  return kInfoHeaderSize + kColourCount * kPaletteEntrySize + PixelBytes(size);
}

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
  void PadTo(std::uint32_t written, std::uint32_t row_bytes) {
    for (; written < row_bytes; ++written) U8(0);
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

std::uint8_t PixelAt(const IconImage& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y * image.size + x)];
}

void WriteEntry(Bytes& out, const IconImage& image, std::uint32_t offset) {
  const auto side = static_cast<std::uint8_t>(image.size == kLargestByteSize ? 0 : image.size);
  out.U8(side);
  out.U8(side);
  out.U8(static_cast<std::uint8_t>(kColourCount));
  out.U8(0);
  out.U16(kPlanes);
  out.U16(kBitsPerPixel);
  out.U32(ImageBytes(image.size));
  out.U32(offset);
}

void WriteImage(Bytes& out, const IconImage& image) {
  const int size = image.size;
  out.U32(kInfoHeaderSize);
  out.S32(size);
  out.S32(2 * size);
  out.U16(kPlanes);
  out.U16(kBitsPerPixel);
  out.U32(kNoCompression);
  out.U32(PixelBytes(size));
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

  for (int y = size - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < size; x += 2) {
      std::uint8_t pair = 0;
      for (int half = 0; half < 2 && x + half < size; ++half) {
        std::uint8_t index = PixelAt(image, x + half, y);
        if (index == kIconTransparent) index = kMaskedColour;
        pair = static_cast<std::uint8_t>(pair | (half == 0 ? index << kHighNibbleShift : index));
      }
      out.U8(pair);
      ++written;
    }
    out.PadTo(written, RowBytes(size, kBitsPerPixel));
  }

  for (int y = size - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < size; x += static_cast<int>(kBitsPerByte)) {
      std::uint8_t bits = 0;
      for (std::uint32_t bit = 0; bit < kBitsPerByte && x + static_cast<int>(bit) < size; ++bit) {
        if (PixelAt(image, x + static_cast<int>(bit), y) == kIconTransparent) {
          bits = static_cast<std::uint8_t>(bits | (kTopBit >> bit));
        }
      }
      out.U8(bits);
      ++written;
    }
    out.PadTo(written, RowBytes(size, 1));
  }
}

}  // namespace

std::string IconFile(const std::vector<IconImage>& images) {
  Bytes out;
  out.U16(0);
  out.U16(kIconType);
  out.U16(static_cast<std::uint16_t>(images.size()));

  std::uint32_t offset = kDirectorySize + static_cast<std::uint32_t>(images.size()) * kEntrySize;
  for (const IconImage& image : images) {
    WriteEntry(out, image, offset);
    offset += ImageBytes(image.size);
  }
  for (const IconImage& image : images) WriteImage(out, image);
  return out.Take();
}

}  // namespace velmora::package
