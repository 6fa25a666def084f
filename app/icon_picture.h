// The picture of the window's icon, with no toolkit in sight, for every face and for the
// icon file of the Windows program: blue outlined blocks with a magenta inner edge on a
// transparent ground, 32 x 32 pixels in colours of the classic 16-colour palette.
#pragma once

#include <array>
#include <cstdint>

namespace velmora::app {

inline constexpr int kIconSize = 32;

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

using IconPixels = std::array<std::uint8_t, kIconSize * kIconSize>;

// Row by row from the top, each pixel an index into kClassicPalette or kIconTransparent.
IconPixels IconPicture();

}  // namespace velmora::app
