// Labels that only paint their text, centred, over whatever lies below them (they have no
// background of their own). Setting the text never relayouts anything: the geometry is fixed
// by the window.
#pragma once

#include <QString>
#include <QWidget>

namespace velmora::app {

class PaintedLabel : public QWidget {
 public:
  explicit PaintedLabel(QWidget* parent);

  QString text() const { return text_; }
  // Asks for a repaint at once; the toolkit paints at its next event processing.
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace velmora::app
