// The picture of the programs' icon, with no toolkit in sight, for every face and for the
// icon file of the Windows programs: blue outlined blocks with a magenta inner edge on a
// transparent ground, in colours of the classic 16-colour palette. Each size is drawn from
// the design at its own pixel grid, so that the small ones keep a sharp edge rather than
// being scaled down from a large one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::app {

// The sizes the icon is drawn at, in pixels square: those Windows asks for at 100 % to 200 %
// (title bar, taskbar, Explorer's views) and the large one of its tiles.
inline constexpr std::array<int, 8> kIconSizes = {16, 20, 24, 32, 40, 48, 64, 256};

struct IconRgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// The classic 16 colours, in the order in which 4-bit bitmaps number them.
inline constexpr std::array<IconRgb, 16> kClassicPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// A pixel where the ground shows through.
inline constexpr std::uint8_t kIconTransparent = 0xFF;

// size x size pixels, row by row from the top, each an index into kClassicPalette or
// kIconTransparent.
using IconPixels = std::vector<std::uint8_t>;

// The picture at size pixels square; any size of at least 16.
IconPixels IconPicture(int size);

}  // namespace velmora::app
