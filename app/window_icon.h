// The window's icon, drawn here: blue outlined blocks with a magenta inner edge on a
// transparent ground, 32 x 32 in colours of the classic 16-colour palette.
#pragma once

#include <QIcon>
#include <QImage>

namespace velmora::app {

QImage WindowIconImage();
QIcon WindowIcon();

}  // namespace velmora::app
