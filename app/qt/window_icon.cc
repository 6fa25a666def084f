/*
 * Draws the palette-indexed icon picture into Qt images, one per entry of kIconSizes.
 */
#include "app/qt/window_icon.h"

#include "app/icon_picture.h"

namespace velmora::app {

QImage WindowIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const IconPixels pixels = IconPicture(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Rows follow one another: at size 16, x 3 and y 2 read index 35.
      const std::uint8_t index = pixels[static_cast<std::size_t>(y * size + x)];
      // Skipped pixels keep the transparent fill; qRgb makes the others opaque.
      if (index == kIconTransparent) continue;
      const IconRgb& colour = kClassicPalette[index];
      image.setPixel(x, y, qRgb(colour.red, colour.green, colour.blue));
    }
  }
  return image;
}

QIcon WindowIcon() {
  QIcon icon;
  for (const int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(WindowIconImage(size)));
  return icon;
}

}  // namespace velmora::app
