#include "app/qt/colour_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace velmora::app {

namespace {

// Bevel colours of the classic 3D look.
constexpr QColor kHighlight(255, 255, 255);
constexpr QColor kShadow(128, 128, 128);
constexpr QColor kDarkShadow(0, 0, 0);
// Inset of the focus rectangle from the outer edge.
constexpr int kFocusInset = 3;

}  // namespace

ColourButton::ColourButton(const QString& caption, const QColor& face, QWidget* parent)
    : QPushButton(caption, parent), face_(face) {}

void ColourButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  painter.fillRect(r, face_);
  const bool sunken = isDown();
  const int right = r.right();
  const int bottom = r.bottom();
  // Outer ring: light above and left, black below and right; swapped while pressed.
  painter.setPen(sunken ? kDarkShadow : kHighlight);
  painter.drawLine(0, 0, right - 1, 0);
  painter.drawLine(0, 0, 0, bottom - 1);
  painter.setPen(sunken ? kHighlight : kDarkShadow);
  painter.drawLine(0, bottom, right, bottom);
  painter.drawLine(right, 0, right, bottom);
  // Inner shadow ring below and right (above and left while pressed).
  painter.setPen(kShadow);
  if (sunken) {
    painter.drawLine(1, 1, right - 1, 1);
    painter.drawLine(1, 1, 1, bottom - 1);
  } else {
    painter.drawLine(1, bottom - 1, right - 1, bottom - 1);
    painter.drawLine(right - 1, 1, right - 1, bottom - 1);
  }

  QRect caption = r;
  if (sunken) caption.translate(1, 1);
  painter.setFont(font());
  style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                        isEnabled(), text(), QPalette::ButtonText);

  if (hasFocus()) {
    QPen dotted(kDarkShadow);
    dotted.setStyle(Qt::DotLine);
    painter.setPen(dotted);
    painter.drawRect(r.adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
  }
}

void ColourButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The toolkit gives Enter only to default buttons; here a focused button takes it.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace velmora::app
