#include "app/ipmain.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "app/bar_fill.h"
#include "app/colour_button.h"
#include "app/painted_label.h"
#include "app/single_text.h"
#include "app/texts.h"
#include "app/window_icon.h"

namespace velmora::app {

namespace {

// Client area and places of the controls, in pixels (15 twips each).
constexpr int kClientWidth = 350;
constexpr int kClientHeight = 107;
constexpr QRect kDBoriRect(10, 10, 85, 15);
constexpr QRect kPathOriRect(100, 5, 190, 20);
constexpr QRect kOpenDiag1Rect(295, 5, 50, 20);
constexpr QRect kDBtargetRect(10, 35, 85, 15);
constexpr QRect kPathTargetRect(100, 30, 190, 20);
constexpr QRect kOpenDiag2Rect(295, 30, 50, 20);
constexpr QRect kBarStateRect(5, 60, 250, 20);
constexpr QRect kBarRect(5, 80, 250, 15);  // BarBack, BarFore and BarText alike
constexpr QRect kOperationRect(260, 70, 40, 25);
constexpr QRect kAboutRect(305, 70, 40, 25);

// The fill at rest, before the first run, and the width of the whole bar.
constexpr float kRestingFillWidth = 1.0f;
constexpr float kBarWidth = 250.0f;

// Colours, as RGB.
constexpr QColor kWindowBlue(48, 150, 252);
constexpr QColor kYellow(255, 255, 0);
constexpr QColor kLightOrange(255, 192, 128);
constexpr QColor kSilver(192, 192, 192);
constexpr QColor kMaroon(128, 0, 0);
constexpr QColor kLightCyan(128, 255, 255);

constexpr int kWindowFontPoints = 9;

// Refresh rates outside this range are taken for a misreport.
constexpr qreal kSlowestFrameRate = 24.0;
constexpr qreal kFastestFrameRate = 240.0;
constexpr qreal kDefaultFrameRate = 60.0;
constexpr qint64 kNanosecondsPerSecond = 1000000000;

QFont WindowFont() {
  QFont font;
  // The designed face first, then CJK faces that Linux systems ship.
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
  font.setPointSize(kWindowFontPoints);
  font.setBold(false);
  return font;
}

QFont BoldFont() {
  QFont font = WindowFont();
  font.setBold(true);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour, bool keep_disabled_look) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  if (!keep_disabled_look) palette.setColor(QPalette::Disabled, QPalette::WindowText, colour);
  widget->setPalette(palette);
}

void SetOpaque(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& rect,
                        const char* tooltip) {
  auto* button = new ColourButton(QString::fromUtf8(caption), kLightCyan, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(rect);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  if (tooltip != nullptr) button->setToolTip(QString::fromUtf8(tooltip));
  return button;
}

QLineEdit* MakePathBox(QWidget* parent, const char* name, const QRect& rect) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(rect);
  box->setMaxLength(std::numeric_limits<int>::max());
  return box;
}

QLabel* MakeCaptionLabel(QWidget* parent, const char* name, const char* text, const QRect& rect) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(rect);
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  SetTextColour(label, kYellow, false);
  return label;
}

// A path of the one local file dropped, or the empty text when the drop is anything else.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return QString();
  return QDir::toNativeSeparators(urls.first().toLocalFile());
}

QString MessageText(const QString& text) {
  // The toolkit breaks lines at LF on every platform.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// Asks a file service, taking a service that fails as the given answer.
bool Ask(const std::function<bool(const std::string&)>& test, const std::string& path,
         bool on_failure) {
  try {
    return test(path);
  } catch (const std::exception&) {
    return on_failure;
  }
}

}  // namespace

IPMain::IPMain(WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      services_(std::move(services)),
      common_dialog_(this),
      display_locale_(QLocale::system()) {
  setObjectName(QStringLiteral("IPMain"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowIcon(WindowIcon());
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont());
  SetOpaque(this, kWindowBlue);
  BuildControls();

  qreal rate = screen() != nullptr ? screen()->refreshRate() : kDefaultFrameRate;
  if (!(rate >= kSlowestFrameRate && rate <= kFastestFrameRate)) rate = kDefaultFrameRate;
  frame_nanoseconds_ = static_cast<qint64>(static_cast<qreal>(kNanosecondsPerSecond) / rate);
  since_counter_painted_.start();
}

IPMain::~IPMain() = default;

void IPMain::BuildControls() {
  // Created in the order of the focus chain, and the bar from the bottom up, so that the
  // later sibling lies on top: BarText over BarFore over BarBack.
  db_ori_ = MakeCaptionLabel(this, "DBori", kSourceLabel, kDBoriRect);
  db_target_ = MakeCaptionLabel(this, "DBtarget", kTargetLabel, kDBtargetRect);
  path_ori_ = MakePathBox(this, "PathOri", kPathOriRect);
  path_target_ = MakePathBox(this, "PathTarget", kPathTargetRect);
  open_diag1_ = MakeButton(this, "OpenDiag1", kBrowseCaption, kOpenDiag1Rect, kBrowseTip);
  open_diag2_ = MakeButton(this, "OpenDiag2", kChooseCaption, kOpenDiag2Rect, kChooseTip);
  operation_ = MakeButton(this, "Operation", kStartCaption, kOperationRect, nullptr);
  operation_->setFont(BoldFont());
  about_ = MakeButton(this, "About", kAboutCaption, kAboutRect, kAboutTip);

  bar_state_ = new CounterLabel(this);
  bar_state_->setObjectName(QStringLiteral("BarState"));
  bar_state_->setGeometry(kBarStateRect);
  bar_state_->setFont(BoldFont());
  SetTextColour(bar_state_, kLightOrange, true);
  bar_state_->setEnabled(false);

  bar_back_ = new QWidget(this);
  bar_back_->setObjectName(QStringLiteral("BarBack"));
  bar_back_->setGeometry(kBarRect);
  SetOpaque(bar_back_, kSilver);
  bar_back_->setEnabled(false);

  bar_fore_ = new BarFill(this, kRestingFillWidth);
  bar_fore_->setObjectName(QStringLiteral("BarFore"));
  bar_fore_->setGeometry(kBarRect.x(), kBarRect.y(), static_cast<int>(kRestingFillWidth),
                         kBarRect.height());
  SetOpaque(bar_fore_, kLightOrange);
  bar_fore_->setEnabled(false);

  bar_text_ = new PaintedLabel(this);
  bar_text_->setObjectName(QStringLiteral("BarText"));
  bar_text_->setGeometry(kBarRect);
  bar_text_->setFont(BoldFont());
  SetTextColour(bar_text_, kMaroon, false);

  setTabOrder(path_ori_, path_target_);
  setTabOrder(path_target_, open_diag1_);
  setTabOrder(open_diag1_, open_diag2_);
  setTabOrder(open_diag2_, operation_);
  setTabOrder(operation_, about_);
  path_ori_->setFocus();

  path_ori_->installEventFilter(this);
  path_target_->installEventFilter(this);

  connect(operation_, &QPushButton::clicked, this, [this] { OperationClick(); });
  connect(open_diag1_, &QPushButton::clicked, this, [this] { OpenDiag1Click(); });
  connect(open_diag2_, &QPushButton::clicked, this, [this] { OpenDiag2Click(); });
  connect(about_, &QPushButton::clicked, this, [this] { AboutClick(); });
}

void IPMain::CenterOnScreen() {
  QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (target == nullptr) return;
  QRect placed(QPoint(), frameGeometry().size());
  placed.moveCenter(target->availableGeometry().center());
  move(placed.topLeft());
}

void IPMain::ShowProgress(std::int32_t done, std::int32_t total) {
  bar_state_->SetCounter(done, total);
  if (total == 0) throw std::domain_error("progress of a run with no ranges: division by zero");
  // Single precision throughout: the product and the quotient are each rounded to float.
  const float product = static_cast<float>(done) * kBarWidth;
  const float width = product / static_cast<float>(total);
  bar_fore_->SetWidth(width);
}

void IPMain::ShowCompletion(float seconds) {
  bar_text_->setText(QString::fromUtf8(kCompletionPrefix) + SingleText(seconds, display_locale_) +
                     QString::fromUtf8(kCompletionSuffix));
  bar_state_->Flush();
}

void IPMain::RestoreControls() {
  open_diag1_->setEnabled(true);
  open_diag2_->setEnabled(true);
  path_ori_->setEnabled(true);
  path_target_->setEnabled(true);
  operation_->setText(start_caption_);
  bar_state_->Flush();
}

std::string IPMain::SourcePath() { return path_ori_->text().toStdString(); }

std::string IPMain::TargetPath() { return path_target_->text().toStdString(); }

std::string IPMain::OperationCaption() {
  // Asked once per range: the two captions the window sets are answered without converting.
  const QString caption = operation_->text();
  if (caption == start_caption_) return kStartCaption;
  if (caption == stop_caption_) return kStopCaption;
  return caption.toStdString();
}

void IPMain::ProcessEvents() {
  if (bar_state_->HasPendingChange() &&
      since_counter_painted_.nsecsElapsed() >= frame_nanoseconds_) {
    bar_state_->Flush();
    since_counter_painted_.restart();
  }
  QCoreApplication::processEvents();
}

void IPMain::ShowFailureMessage(const std::string& title, const std::string& text,
                                const std::string&) {
  // The window shows the fixed message only; the cause is for terminals.
  ShowMessage(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text));
}

void IPMain::ShowMessage(int icon, const QString& title, const QString& text) {
  QMessageBox box(static_cast<QMessageBox::Icon>(icon), title, MessageText(text), QMessageBox::Ok,
                  this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void IPMain::OperationClick() {
  if (operation_->text() != start_caption_) {
    RestoreControls();
    return;
  }
  // A start nested in a run's event processing would remove the very target being written,
  // since an open file can be deleted here: refuse it outright.
  if (running_) return;
  const std::string source = SourcePath();
  const std::string target = TargetPath();
  if (!Ask(services_.passes_source_test, source, false)) return;
  // Looked at and held before anything is removed or created, until the run is over.
  std::optional<TargetHold> hold;
  try {
    hold = services_.hold_target(source, target);
  } catch (const std::exception&) {
  }
  if (!hold) return;
  if (Ask(services_.passes_target_test, target, true)) {
    // A database in use, by us or by another program, is never removed.
    if (Ask(services_.is_database_held, target, true)) return;
    try {
      services_.remove_old_target(target);
    } catch (const std::exception&) {
      // Every failure of the removal is ignored; the test below tells what became of it.
    }
    if (Ask(services_.passes_target_test, target, true)) return;
  }

  open_diag1_->setEnabled(false);
  open_diag2_->setEnabled(false);
  path_ori_->setEnabled(false);
  path_target_->setEnabled(false);
  bar_text_->setText(QString());
  operation_->setText(stop_caption_);

  running_ = true;
  try {
    services_.convert_database(*this, reading_state_);
  } catch (const std::exception& failure) {
    // The run reports its own failures; only making its objects can fail out of it.
    running_ = false;
    RestoreControls();
    ShowMessage(QMessageBox::Critical, QString::fromUtf8(kWindowCaption),
                QString::fromStdString(failure.what()));
  }
  running_ = false;
  if (close_after_run_) {
    close_after_run_ = false;
    close();
  }
}

void IPMain::OpenDiag1Click() {
  common_dialog_.SetDefaultExt(QString::fromUtf8(kSourceDefaultExt));
  common_dialog_.SetFilter(QString::fromUtf8(kSourceFilter));
  common_dialog_.SetDialogTitle(QString::fromUtf8(kSourceDialogTitle));
  common_dialog_.SetFileName(QString());
  common_dialog_.ShowOpen();
  if (!common_dialog_.FileName().isEmpty()) path_ori_->setText(common_dialog_.FileName());
}

void IPMain::OpenDiag2Click() {
  common_dialog_.SetDefaultExt(QString::fromUtf8(kTargetDefaultExt));
  common_dialog_.SetFilter(QString::fromUtf8(kTargetFilter));
  common_dialog_.SetDialogTitle(QString::fromUtf8(kTargetDialogTitle));
  common_dialog_.SetFileName(QString());
  common_dialog_.ShowSave();
  if (!common_dialog_.FileName().isEmpty()) path_target_->setText(common_dialog_.FileName());
}

void IPMain::AboutClick() {
  ShowMessage(QMessageBox::Information, QString::fromUtf8(kAboutTitle),
              QString::fromUtf8(kAboutText));
}

void IPMain::closeEvent(QCloseEvent* event) {
  if (!running_) {
    event->accept();
    return;
  }
  // Closing during a run acts as Stop: the run finishes the range in hand, commits, closes
  // its database and returns, and the window closes then.
  event->ignore();
  close_after_run_ = true;
  if (operation_->text() != start_caption_) RestoreControls();
}

bool IPMain::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box == nullptr || (box != path_ori_ && box != path_target_)) {
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DroppedFile(drop->mimeData());
      if (path.isEmpty()) break;
      box->setText(path);
      drop->acceptProposedAction();
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace velmora::app
