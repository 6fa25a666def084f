#include "app/qt/window_icon.h"

#include "app/icon_picture.h"

namespace velmora::app {

QImage WindowIconImage() {
  QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const IconPixels pixels = IconPicture();
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const std::uint8_t index = pixels[static_cast<std::size_t>(y * kIconSize + x)];
      if (index == kIconTransparent) continue;
      const IconRgb& colour = kClassicPalette[index];
      image.setPixel(x, y, qRgb(colour.red, colour.green, colour.blue));
    }
  }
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
