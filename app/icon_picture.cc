#include "app/icon_picture.h"

#include <algorithm>

namespace velmora::app {

namespace {

// Indices into the classic palette.
constexpr std::uint8_t kNavy = 4;
constexpr std::uint8_t kBlue = 12;
constexpr std::uint8_t kMagenta = 13;
constexpr std::uint8_t kCyan = 14;

// The design, on the 32-pixel grid it was first drawn on: three blocks stacked like bricks,
// two side by side below and one centred on them, inside a margin; each block a navy outline,
// a magenta inner edge, and a glint in its top left corner.
constexpr int kDesignSize = 32;
constexpr int kDesignMargin = 2;

// The design's lengths at one size, whole pixels, so that every edge falls on the grid.
struct Grid {
  int margin;
  int block;  // the side of a block
  int ring;   // the width of the outline and of the inner edge
};

Grid GridFor(int size) {
  Grid grid{};
  grid.margin = (size * kDesignMargin + kDesignSize / 2) / kDesignSize;
  grid.block = (size - 2 * grid.margin) / 2;
  grid.ring = std::max(1, size / kDesignSize);
  return grid;
}

void DrawBlock(IconPixels& pixels, int size, const Grid& grid, int left, int top) {
  const int inner = 2 * grid.ring;  // where the blue begins, from the block's edge
  for (int y = 0; y < grid.block; ++y) {
    for (int x = 0; x < grid.block; ++x) {
      const int depth = std::min(std::min(x, y), std::min(grid.block - 1 - x, grid.block - 1 - y));
      std::uint8_t colour = kBlue;
      if (depth < grid.ring) {
        colour = kNavy;
      } else if (depth < inner) {
        colour = kMagenta;
      } else if (x >= inner + grid.ring && x < inner + 2 * grid.ring && y >= inner + grid.ring &&
                 y < inner + 4 * grid.ring) {
        colour = kCyan;  // the glint: one ring wide, three tall, one in from the blue's corner
      }
      pixels[static_cast<std::size_t>((top + y) * size + left + x)] = colour;
    }
  }
}

}  // namespace

IconPixels IconPicture(int size) {
  IconPixels pixels(static_cast<std::size_t>(size * size), kIconTransparent);
  const Grid grid = GridFor(size);
  const int below = grid.margin + grid.block;
  DrawBlock(pixels, size, grid, grid.margin, below);
  DrawBlock(pixels, size, grid, grid.margin + grid.block, below);
  DrawBlock(pixels, size, grid, grid.margin + grid.block / 2, grid.margin);
  return pixels;
}

}  // namespace velmora::app
