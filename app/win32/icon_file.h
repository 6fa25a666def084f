// The window's icon as the bytes of an icon file (.ico) with one 32 x 32 image of 16 colours,
// for the resource compiler: the directory, then the image as a 4-bit bitmap of the classic
// palette with its transparency mask.
#pragma once

#include <string>

#include "app/icon_picture.h"

namespace velmora::app::win32 {

std::string IconFile(const IconPixels& pixels);

}  // namespace velmora::app::win32
