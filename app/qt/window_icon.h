// The window's icon for the toolkit, made from the picture every face shares (icon_picture.h).
#pragma once

#include <QIcon>
#include <QImage>

namespace velmora::app {

// The picture at size pixels square.
QImage WindowIconImage(int size);
// Every size of the picture, so that the toolkit never scales one.
QIcon WindowIcon();

}  // namespace velmora::app
