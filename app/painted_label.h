// A label that only paints its text, centred, over whatever lies below it (it has no
// background of its own). Setting its text never relayouts anything: the geometry is fixed by
// the window. A deferred label waits for Flush before asking for a repaint, so that a text set
// once per range is painted at most once per frame.
#pragma once

#include <QString>
#include <QWidget>

namespace velmora::app {

class PaintedLabel : public QWidget {
 public:
  enum class Repaint { kAtOnce, kDeferred };

  PaintedLabel(Repaint repaint, QWidget* parent);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  // Asks for a repaint if the text changed since the last one.
  void Flush();
  bool HasPendingText() const { return pending_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Repaint repaint_;
  QString text_;
  bool pending_ = false;
};

}  // namespace velmora::app
