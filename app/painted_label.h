// Labels that only paint their text, centred, over whatever lies below them (they have no
// background of their own). Setting the text never relayouts anything: the geometry is fixed
// by the window.
#pragma once

#include <cstdint>

#include <QString>
#include <QWidget>

namespace velmora::app {

class PaintedLabel : public QWidget {
 public:
  explicit PaintedLabel(QWidget* parent);

  virtual QString text() const { return text_; }
  // Asks for a repaint at once; the toolkit paints at its next event processing.
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

// The counter "done / total". Set once per range, it only keeps the two numbers; the text is
// made when it is painted or read, and a repaint is asked for only by Flush, so that the
// counter costs next to nothing per range and is painted at most once per frame.
class CounterLabel : public PaintedLabel {
 public:
  explicit CounterLabel(QWidget* parent) : PaintedLabel(parent) {}

  // The decimal texts of both numbers, joined by " / "; empty before the first call.
  QString text() const override;
  void SetCounter(std::int32_t done, std::int32_t total);
  bool HasPendingChange() const { return pending_; }
  // Asks for a repaint if the numbers changed since the last one.
  void Flush();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool set_ = false;
  bool pending_ = false;
  std::int32_t done_ = 0;
  std::int32_t total_ = 0;
};

}  // namespace velmora::app
