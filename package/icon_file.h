// The programs' icon as the bytes of an icon file (.ico), for the resource compiler and the
// installer: the directory, then each image as a 4-bit bitmap of the classic palette with its
// transparency mask.
#pragma once

#include <string>
#include <vector>

#include "app/icon_picture.h"

namespace velmora::package {

struct IconImage {
  int size = 0;  // pixels square, 1 to 256
  app::IconPixels pixels;
};

std::string IconFile(const std::vector<IconImage>& images);

}  // namespace velmora::package
