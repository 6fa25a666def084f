// Helpers shared by the window's tests: finding controls by their names, services that
// record what the window asked of them, and closing modal boxes from inside their loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/ipmain.h"
#include "app/window_services.h"

namespace velmora::app::testing {

template <typename T = QWidget>
T* Control(QWidget& window, const char* name) {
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
};

// Waits, from inside whatever event loop runs, for a modal message box, notes what it shows
// and presses its OK button.
inline void CloseNextMessageBox(std::vector<SeenBox>& seen, int attempts = 200) {
  QTimer::singleShot(10, [&seen, attempts] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      if (attempts > 0) CloseNextMessageBox(seen, attempts - 1);
      return;
    }
    seen.push_back(
        {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())});
    box->button(QMessageBox::Ok)->click();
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

// Services that answer from fixed values and record the calls, with a run that behaves like
// the real one towards its host: a range at a time, events processed, the caption tested.
struct FakeWorld {
  bool source_present = true;
  bool target_present = false;
  bool target_held = false;
  bool removal_works = true;
  bool target_refused = false;  // what HoldTarget would say of the target's files
  int ranges = 5;
  std::vector<std::string> removed;
  int runs = 0;
  int ranges_done = 0;
  std::string run_source;
  std::string run_target;
  std::function<void(int)> after_range;  // called after each range's event processing

  WindowServices Services() {
    WindowServices services;
    services.passes_source_test = [this](const std::string&) { return source_present; };
    services.passes_target_test = [this](const std::string&) { return target_present; };
    services.is_database_held = [this](const std::string&) { return target_held; };
    services.hold_target = [this](const std::string&,
                                  const std::string&) -> std::optional<TargetHold> {
      if (target_refused) return std::nullopt;
      return TargetHold();
    };
    services.remove_old_target = [this](const std::string& path) {
      removed.push_back(path);
      if (removal_works) target_present = false;
    };
    services.convert_database = [this](RunHost& host, ReadingState&) {
      ++runs;
      run_source = host.SourcePath();
      run_target = host.TargetPath();
      target_present = true;
      target_held = true;
      for (int done = 1; done <= ranges; ++done) {
        ranges_done = done;
        host.ShowProgress(done, ranges);
        host.ProcessEvents();
        if (after_range) after_range(done);
        if (host.OperationCaption() == "开始") break;
      }
      target_held = false;
      host.ShowCompletion(2.5f);
      host.RestoreControls();
    };
    return services;
  }
};

}  // namespace velmora::app::testing
