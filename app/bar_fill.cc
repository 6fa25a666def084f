#include "app/bar_fill.h"

#include <algorithm>
#include <cmath>

namespace velmora::app {

namespace {

// A widget cannot be wider than this; any fill of the bar is far below it.
constexpr float kWidestDrawn = 16777215.0f;

int DrawnWidth(float width) {
  if (!(width > 0.0f)) return 0;
  return static_cast<int>(std::lround(std::min(width, kWidestDrawn)));
}

}  // namespace

BarFill::BarFill(QWidget* parent, float width) : QWidget(parent), width_(width) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
}

void BarFill::SetWidth(float width) {
  width_ = width;
  const int drawn = DrawnWidth(width);
  if (drawn == QWidget::width()) return;
  resize(drawn, height());
}

}  // namespace velmora::app
