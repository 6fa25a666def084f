// Labels that only paint their text, aligned as designed, over whatever lies below them (they
// have no background of their own). Setting the text never relayouts anything: the geometry is
// fixed by the window.
#pragma once

#include <QString>
#include <QWidget>

namespace velmora::app {

class PaintedLabel : public QWidget {
 public:
  PaintedLabel(QWidget* parent, Qt::Alignment alignment);

  QString text() const { return text_; }
  // Asks for a repaint at once; the toolkit paints at its next event processing.
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Qt::Alignment alignment_;
};

}  // namespace velmora::app
