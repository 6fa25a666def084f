// The window's icon for the toolkit, made from the picture every face shares (icon_picture.h).
#pragma once

#include <QIcon>
#include <QImage>

namespace velmora::app {

QImage WindowIconImage();
QIcon WindowIcon();

}  // namespace velmora::app
