/*
 * Paints a single line of text through the widget's style. CounterLabel composes its text from two
 * numbers on demand; SetCounter only marks a change as pending, and Flush turns however many have
 * gathered into one update request.
 */
#include "app/painted_label.h"

#include <QPainter>
#include <QStyle>

#include "app/texts.h"

namespace velmora::app {

PaintedLabel::PaintedLabel(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void PaintedLabel::paintEvent(QPaintEvent*) {
  const QString shown = text();
  if (shown.isEmpty()) return;
  QPainter painter(this);
  // The style's own item text draws the disabled look (greyed, etched where the style does).
  style()->drawItemText(&painter, rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                        palette(), isEnabled(), shown, QPalette::WindowText);
}

QString CounterLabel::text() const {
  if (!set_) return QString();
  return QString::number(done_) + QLatin1String(kCounterSeparator) + QString::number(total_);
}

void CounterLabel::SetCounter(std::int32_t done, std::int32_t total) {
  // Without set_ in the test, a first counter equal to the fields' starting values would be
  // dropped.
  if (set_ && done == done_ && total == total_) return;
  set_ = true;
  done_ = done;
  total_ = total;
  pending_ = true;
}

void CounterLabel::Flush() {
  if (!pending_) return;
  pending_ = false;
  update();
}

void CounterLabel::paintEvent(QPaintEvent* event) {
  // A paint from whatever cause settles the pending change, so the next Flush asks for nothing.
  pending_ = false;
  PaintedLabel::paintEvent(event);
}

}  // namespace velmora::app
