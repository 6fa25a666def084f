#include "app/qt/painted_label.h"

#include <QPainter>
#include <QStyle>

namespace velmora::app {

PaintedLabel::PaintedLabel(QWidget* parent, Qt::Alignment alignment)
    : QWidget(parent), alignment_(alignment) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void PaintedLabel::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  QPainter painter(this);
  // The style's own item text draws the disabled look (greyed, etched where the style does).
  style()->drawItemText(&painter, rect(), alignment_ | Qt::TextSingleLine, palette(), isEnabled(),
                        text_, QPalette::WindowText);
}

}  // namespace velmora::app
