#include "app/icon_picture.h"

#include <algorithm>

namespace velmora::app {

namespace {

constexpr int kBlockSize = 14;

// Indices into the classic palette.
constexpr std::uint8_t kNavy = 4;
constexpr std::uint8_t kBlue = 12;
constexpr std::uint8_t kMagenta = 13;
constexpr std::uint8_t kCyan = 14;

struct Block {
  int left;
  int top;
};

// Three blocks stacked like bricks: two side by side below, one centred on them.
constexpr std::array<Block, 3> kBlocks = {{{2, 16}, {16, 16}, {9, 2}}};

void DrawBlock(IconPixels& pixels, const Block& block) {
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      const int ring = std::min(std::min(x, y), std::min(kBlockSize - 1 - x, kBlockSize - 1 - y));
      std::uint8_t colour = kBlue;
      if (ring == 0) {
        colour = kNavy;
      } else if (ring == 1) {
        colour = kMagenta;
      } else if (x == 3 && y >= 3 && y <= 5) {
        colour = kCyan;  // a glint in the top left corner
      }
      pixels[static_cast<std::size_t>((block.top + y) * kIconSize + block.left + x)] = colour;
    }
  }
}

}  // namespace

IconPixels IconPicture() {
  IconPixels pixels;
  pixels.fill(kIconTransparent);
  for (const Block& block : kBlocks) DrawBlock(pixels, block);
  return pixels;
}

}  // namespace velmora::app
