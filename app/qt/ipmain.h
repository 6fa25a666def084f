// The window IPMain on Qt: two path boxes with their choosers, the progress display, the start
// and stop button and the About button. It only shows: every decision is WindowLogic's, which
// this window forwards the user's actions to and which tells it what to show.
#pragma once

#include <cstdint>
#include <string>

#include <QElapsedTimer>
#include <QLocale>
#include <QString>
#include <QWidget>

#include "app/qt/common_dialog.h"
#include "app/window_logic.h"
#include "app/window_services.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::app {

class BarFill;
class PaintedLabel;

class IPMain : public QWidget, public WindowView {
 public:
  explicit IPMain(WindowServices services = DefaultServices(), QWidget* parent = nullptr);
  ~IPMain() override;

  // What the window decides, and the host of the run.
  WindowLogic& Logic() { return logic_; }
  bool IsRunning() const { return logic_.IsRunning(); }

  // Moves the window, with its frame once it has one, to the middle of its screen.
  void CenterOnScreen();

  CommonDialog& Dialog() { return common_dialog_; }
  // The locale whose decimal separator the completion text uses; the user's by default.
  void SetDisplayLocale(const QLocale& locale) { display_locale_ = locale; }

  // What the logic tells the window to show.
  std::string Text(Control control) override;
  void SetText(Control control, const std::string& text) override;
  void SetEnabled(Control control, bool enabled) override;
  void SetFillWidth(float pixels) override;
  void ProcessEvents() override;
  std::uint64_t Tick() override;
  int RefreshRate() override;
  void ShowMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
  std::string ShowFileDialog(const FileDialogRequest& request) override;
  std::string DecimalSeparator() override;
  void Close() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  QWidget* Widget(Control control) const;

  CommonDialog common_dialog_;
  QLocale display_locale_;

  QLabel* db_ori_ = nullptr;
  QLineEdit* path_ori_ = nullptr;
  QPushButton* open_diag1_ = nullptr;
  QLabel* db_target_ = nullptr;
  QLineEdit* path_target_ = nullptr;
  QPushButton* open_diag2_ = nullptr;
  PaintedLabel* bar_state_ = nullptr;
  QWidget* bar_back_ = nullptr;
  BarFill* bar_fore_ = nullptr;
  PaintedLabel* bar_text_ = nullptr;
  QPushButton* operation_ = nullptr;
  QPushButton* about_ = nullptr;

  // The tick count: milliseconds since the window was made.
  QElapsedTimer since_start_;

  // Last: it holds a reference to this window, which it uses only once the controls exist.
  WindowLogic logic_;
};

}  // namespace velmora::app
