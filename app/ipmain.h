// The window IPMain: two path boxes with their choosers, the progress display, the start and
// stop button and the About button. It is the host of the conversion run, which it calls from
// the Click of Operation and which calls back its display operations once per range.
#pragma once

#include <QElapsedTimer>
#include <QLocale>
#include <QString>
#include <QWidget>

#include "app/common_dialog.h"
#include "app/texts.h"
#include "app/window_services.h"
#include "convert/run_host.h"
#include "source/reading_state.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::app {

class BarFill;
class CounterLabel;
class PaintedLabel;

class IPMain : public QWidget, public RunHost {
 public:
  explicit IPMain(WindowServices services = DefaultServices(), QWidget* parent = nullptr);
  ~IPMain() override;

  // Display operations called by the run; none of them repaints by itself.
  void ShowProgress(std::int32_t done, std::int32_t total) override;
  void ShowCompletion(float seconds) override;
  void RestoreControls() override;

  // The rest of what the run needs of its host.
  std::string SourcePath() override;
  std::string TargetPath() override;
  std::string OperationCaption() override;
  void ProcessEvents() override;
  void ShowFailureMessage(const std::string& title, const std::string& text,
                          const std::string& cause) override;

  // Event procedures.
  void OperationClick();
  void OpenDiag1Click();
  void OpenDiag2Click();
  void AboutClick();

  // Moves the window, with its frame once it has one, to the middle of its screen.
  void CenterOnScreen();

  bool IsRunning() const { return running_; }
  CommonDialog& Dialog() { return common_dialog_; }
  // The locale whose decimal separator the completion text uses; the user's by default.
  void SetDisplayLocale(const QLocale& locale) { display_locale_ = locale; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ShowMessage(int icon, const QString& title, const QString& text);

  WindowServices services_;
  ReadingState reading_state_;
  CommonDialog common_dialog_;
  QLocale display_locale_;
  // Operation's two captions, made once: the run asks for the caption at every range.
  const QString start_caption_ = QString::fromUtf8(kStartCaption);
  const QString stop_caption_ = QString::fromUtf8(kStopCaption);

  QLabel* db_ori_ = nullptr;
  QLineEdit* path_ori_ = nullptr;
  QPushButton* open_diag1_ = nullptr;
  QLabel* db_target_ = nullptr;
  QLineEdit* path_target_ = nullptr;
  QPushButton* open_diag2_ = nullptr;
  CounterLabel* bar_state_ = nullptr;
  QWidget* bar_back_ = nullptr;
  BarFill* bar_fore_ = nullptr;
  PaintedLabel* bar_text_ = nullptr;
  QPushButton* operation_ = nullptr;
  QPushButton* about_ = nullptr;

  bool running_ = false;
  bool close_after_run_ = false;
  // The counter is repainted at most once a frame while a run sets it every range.
  QElapsedTimer since_counter_painted_;
  qint64 frame_nanoseconds_ = 0;
};

}  // namespace velmora::app
