// Helpers shared by the Qt window's tests: finding controls by their names, closing modal
// boxes from inside their loop, and (from fake_world.h) services that record what the window
// asked of them.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/qt/ipmain.h"
#include "app/window_services.h"
#include "fake_world.h"

namespace velmora::app::testing {

template <typename T = QWidget>
T* Find(QWidget& window, const char* name) {
  auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("no control named %s", name);
  auto* typed = dynamic_cast<T*>(control);
  if (typed == nullptr) qFatal("control %s has another kind", name);
  return typed;
}

inline QString Utf8(const char* text) { return QString::fromUtf8(text); }

// What a modal box showed before the test closed it.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  QString ok_text;  // the caption of its OK button
};

// Waits, from inside whatever event loop runs, for a modal box of the kind T to be shown, and
// hands it to act; gives up after that many looks, 10 ms apart.
template <typename T>
void WhenModalShown(std::function<void(T*)> act, int attempts = 300) {
  QTimer::singleShot(10, [act = std::move(act), attempts] {
    auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      if (attempts > 0) WhenModalShown<T>(act, attempts - 1);
      return;
    }
    act(box);
  });
}

// Waits for a modal message box, notes what it shows and presses its OK button.
inline void CloseNextMessageBox(std::vector<SeenBox>& seen) {
  WhenModalShown<QMessageBox>([&seen](QMessageBox* box) {
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen.push_back({box->windowTitle(), box->text(), box->icon(),
                    static_cast<int>(box->buttons().size()),
                    ok != nullptr ? ok->text() : QString()});
    if (ok != nullptr) ok->click();
  });
}

// A press and a release of the left button, queued like a user's click, so that it is handled
// in the next event processing rather than at once.
inline void QueueClick(QWidget* button) {
  const QPointF centre = QRectF(button->rect()).center();
  const QPointF global = button->mapToGlobal(centre);
  QCoreApplication::postEvent(
      button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(
      button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier));
}

}  // namespace velmora::app::testing
