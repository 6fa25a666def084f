// The fill of the progress bar: an opaque block whose width is a single-precision number of
// the design's pixels, drawn as the form says (form::DrawnFillWidth); the exact width is kept
// for whoever needs it. Its left edge never moves.
#pragma once

#include <QWidget>

namespace velmora::app {

class BarFill : public QWidget {
 public:
  // The window places the widget; width is the exact width it starts with, bar_pixels the
  // width of the whole bar.
  BarFill(QWidget* parent, float width, int bar_pixels);

  float Width() const { return width_; }
  // Resizes only when the drawn width changes, so a per-range call costs next to nothing.
  void SetWidth(float width);

 private:
  float width_;
  int bar_pixels_;
};

}  // namespace velmora::app
