/*
 * Stores every width exactly before asking form::DrawnFillWidth for whole pixels, so Width() stays
 * right even when the early return skips the resize.
 */
#include "app/qt/bar_fill.h"

#include "app/form.h"

namespace velmora::app {

BarFill::BarFill(QWidget* parent, float width, int bar_pixels)
    : QWidget(parent), width_(width), bar_pixels_(bar_pixels) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
}

void BarFill::SetWidth(float width) {
  width_ = width;
  const int drawn = form::DrawnFillWidth(width, bar_pixels_);
  if (drawn == QWidget::width()) return;
  resize(drawn, height());
}

}  // namespace velmora::app
