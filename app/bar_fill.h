// The fill of the progress bar: an opaque block whose width is a single-precision number of
// pixels. The block is drawn rounded to whole pixels; the exact width is kept for whoever
// needs it. Its left edge never moves.
#pragma once

#include <QWidget>

namespace velmora::app {

class BarFill : public QWidget {
 public:
  // The window places the widget; width is the exact width it starts with.
  BarFill(QWidget* parent, float width);

  float Width() const { return width_; }
  // Resizes only when the drawn width changes, so a per-range call costs next to nothing.
  void SetWidth(float width);

 private:
  float width_;
};

}  // namespace velmora::app
