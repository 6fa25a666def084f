#include "app/painted_label.h"

#include <QPainter>
#include <QStyle>

namespace velmora::app {

PaintedLabel::PaintedLabel(Repaint repaint, QWidget* parent) : QWidget(parent), repaint_(repaint) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  if (repaint_ == Repaint::kAtOnce) {
    update();
  } else {
    pending_ = true;
  }
}

void PaintedLabel::Flush() {
  if (!pending_) return;
  pending_ = false;
  update();
}

void PaintedLabel::paintEvent(QPaintEvent*) {
  pending_ = false;
  if (text_.isEmpty()) return;
  QPainter painter(this);
  // The style's own item text draws the disabled look (greyed, etched where the style does).
  style()->drawItemText(&painter, rect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                        palette(), isEnabled(), text_, QPalette::WindowText);
}

}  // namespace velmora::app
