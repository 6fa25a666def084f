#include "app/window_icon.h"

#include <algorithm>
#include <array>

namespace velmora::app {

namespace {

constexpr int kIconSize = 32;
constexpr int kBlockSize = 14;

// Colours of the 16-colour palette.
constexpr QRgb kNavy = qRgb(0, 0, 128);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kMagenta = qRgb(255, 0, 255);
constexpr QRgb kCyan = qRgb(0, 255, 255);

struct Block {
  int left;
  int top;
};

// Three blocks stacked like bricks: two side by side below, one centred on them.
constexpr std::array<Block, 3> kBlocks = {{{2, 16}, {16, 16}, {9, 2}}};

void DrawBlock(QImage& image, const Block& block) {
  for (int y = 0; y < kBlockSize; ++y) {
    for (int x = 0; x < kBlockSize; ++x) {
      const int ring = std::min(std::min(x, y), std::min(kBlockSize - 1 - x, kBlockSize - 1 - y));
      QRgb colour = kBlue;
      if (ring == 0) {
        colour = kNavy;
      } else if (ring == 1) {
        colour = kMagenta;
      } else if (x == 3 && y >= 3 && y <= 5) {
        colour = kCyan;  // a glint in the top left corner
      }
      image.setPixel(block.left + x, block.top + y, colour);
    }
  }
}

}  // namespace

QImage WindowIconImage() {
  QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (const Block& block : kBlocks) DrawBlock(image, block);
  return image;
}

QIcon WindowIcon() {
  const QImage image = WindowIconImage();
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(image));
  icon.addPixmap(QPixmap::fromImage(image.scaled(kIconSize / 2, kIconSize / 2)));
  return icon;
}

}  // namespace velmora::app
