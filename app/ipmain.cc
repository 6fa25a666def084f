/*
 * Builds the fixed-size window and joins it to logic_ in both directions. Clicks, file drops and
 * close requests go into logic_, which answers through the WindowView overrides; those pick a
 * widget by its Control value and read or change it. The constructor keeps a strict order: the
 * controls are built first, then the frame timing is set, and logic_.Load() comes last.
 * ProcessEvents lets user actions arrive in the middle of a run, so logic_ can be entered again
 * from inside its own call. The widgets are children of the window, and Qt deletes them with it.
 */
#include "app/ipmain.h"

#include <limits>
#include <utility>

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

// The fill at rest, before the first run.
constexpr float kRestingFillWidth = 1.0f;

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

// Sets the colour for the active and inactive states. With keep_disabled_look the disabled colour
// stays the palette's own, so the text greys when the widget is disabled; without it the given
// colour holds in that state too.
void SetTextColour(QWidget* widget, const QColor& colour, bool keep_disabled_look) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  if (!keep_disabled_look) palette.setColor(QPalette::Disabled, QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// A plain child widget shows its parent through itself unless it fills its background, so the
// palette colour alone would have no effect.
void SetOpaque(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& rect,
                        const char* tooltip) {
  // Both default flags are off so that Enter in a path box does not press a button. ColourButton
  // handles Enter itself once it has the focus, which StrongFocus lets it take by click or Tab.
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
  // QLineEdit cuts its text at 32767 characters by default; the limit is raised so that a long
  // path is not shortened silently.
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
  // Several files at once, a web address or plain text all give the empty text, which eventFilter
  // reads as "not ours". A single local folder passes too, since nothing here looks at the disk.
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

}  // namespace

// logic_ receives this window while the control pointers are still null, so nothing may call back
// into the window until BuildControls has run. That is why Load() stands at the end and not in the
// initialiser list.
IPMain::IPMain(WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      common_dialog_(this),
      display_locale_(QLocale::system()),
      logic_(*this, std::move(services)) {
  setObjectName(QStringLiteral("IPMain"));
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowIcon(WindowIcon());
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont());
  SetOpaque(this, kWindowBlue);
  BuildControls();

  qreal rate = screen() != nullptr ? screen()->refreshRate() : kDefaultFrameRate;
  // Written as a negated range test so that a NaN rate also falls back to the default. At 60 Hz
  // the frame comes to 16666666 ns, the fraction being cut off.
  if (!(rate >= kSlowestFrameRate && rate <= kFastestFrameRate)) rate = kDefaultFrameRate;
  frame_nanoseconds_ = static_cast<qint64>(static_cast<qreal>(kNanosecondsPerSecond) / rate);
  // RepaintDue measures from here, and an elapsed timer gives no meaningful time before it is
  // started.
  since_progress_painted_.start();
  logic_.Load();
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

  bar_state_ = new PaintedLabel(this);
  bar_state_->setObjectName(QStringLiteral("BarState"));
  bar_state_->setGeometry(kBarStateRect);
  bar_state_->setFont(BoldFont());
  // The disabled look is kept here, so this label is drawn greyed until SetEnabled turns it on.
  // BarText below passes false and stays maroon either way.
  SetTextColour(bar_state_, kLightOrange, true);
  bar_state_->setEnabled(false);

  bar_back_ = new QWidget(this);
  bar_back_->setObjectName(QStringLiteral("BarBack"));
  bar_back_->setGeometry(kBarRect);
  SetOpaque(bar_back_, kSilver);
  bar_back_->setEnabled(false);

  bar_fore_ = new BarFill(this, kRestingFillWidth);
  bar_fore_->setObjectName(QStringLiteral("BarFore"));
  // The BarFill constructor stores its width without resizing, so the drawn size must be set here
  // to agree with it. Later changes go through SetFillWidth and leave the position alone.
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

  // A line edit accepts drops by itself and would insert the dropped text at the cursor. The
  // filter sees the events first and can take a file drop away from it.
  path_ori_->installEventFilter(this);
  path_target_->installEventFilter(this);

  // Enter on a focused ColourButton ends in click() as well, so the keyboard and the mouse share
  // these connections.
  connect(operation_, &QPushButton::clicked, this, [this] { logic_.OperationClick(); });
  connect(open_diag1_, &QPushButton::clicked, this, [this] { logic_.OpenDiag1Click(); });
  connect(open_diag2_, &QPushButton::clicked, this, [this] { logic_.OpenDiag2Click(); });
  connect(about_, &QPushButton::clicked, this, [this] { logic_.AboutClick(); });
}

void IPMain::CenterOnScreen() {
  // Before the first show the frame size is unknown and frameGeometry() equals the client area, so
  // a call made then centres without the frame. For 350 x 107 in an available area of 1920 x 1040
  // at the origin, the centre is (959, 519) and the window goes to (785, 466).
  QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (target == nullptr) return;
  QRect placed(QPoint(), frameGeometry().size());
  placed.moveCenter(target->availableGeometry().center());
  move(placed.topLeft());
}

// The one mapping from Control to widget. Text and SetText cast its result statically, so a
// control's case there must match the type that BuildControls gave it.
QWidget* IPMain::Widget(Control control) const {
  switch (control) {
    case Control::kPathOri:
      return path_ori_;
    case Control::kPathTarget:
      return path_target_;
    case Control::kOpenDiag1:
      return open_diag1_;
    case Control::kOpenDiag2:
      return open_diag2_;
    case Control::kOperation:
      return operation_;
    case Control::kAbout:
      return about_;
    case Control::kBarState:
      return bar_state_;
    case Control::kBarText:
      return bar_text_;
  }
  return nullptr;
}

// Text crosses this interface as UTF-8 in both directions: toStdString encodes it here and
// fromStdString decodes it in SetText.
std::string IPMain::Text(Control control) {
  switch (control) {
    case Control::kPathOri:
      return path_ori_->text().toStdString();
    case Control::kPathTarget:
      return path_target_->text().toStdString();
    case Control::kOpenDiag1:
    case Control::kOpenDiag2:
    case Control::kOperation:
    case Control::kAbout:
      return static_cast<QPushButton*>(Widget(control))->text().toStdString();
    case Control::kBarState:
    case Control::kBarText:
      return static_cast<PaintedLabel*>(Widget(control))->text().toStdString();
  }
  return std::string();
}

void IPMain::SetText(Control control, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  switch (control) {
    case Control::kPathOri:
    case Control::kPathTarget:
      static_cast<QLineEdit*>(Widget(control))->setText(shown);
      return;
    case Control::kOpenDiag1:
    case Control::kOpenDiag2:
    case Control::kOperation:
    case Control::kAbout:
      static_cast<QPushButton*>(Widget(control))->setText(shown);
      return;
    case Control::kBarState:
    case Control::kBarText:
      static_cast<PaintedLabel*>(Widget(control))->setText(shown);
      return;
  }
}

void IPMain::SetEnabled(Control control, bool enabled) {
  if (QWidget* widget = Widget(control)) widget->setEnabled(enabled);
}

void IPMain::SetFillWidth(float pixels) { bar_fore_->SetWidth(pixels); }

// Delivers waiting paints, clicks and close requests before it returns. The handlers run inside
// the caller's call, so the caller must expect its state to have changed afterwards.
void IPMain::ProcessEvents() { QCoreApplication::processEvents(); }

// Not a plain query: a yes restarts the timer and uses up the frame. At 60 Hz, a call 10 ms after
// the last yes gets a no, and one after 17 ms gets a yes.
bool IPMain::RepaintDue() {
  // The logic asks only when it has something to show, and shows it on a yes.
  if (since_progress_painted_.nsecsElapsed() < frame_nanoseconds_) return false;
  since_progress_painted_.restart();
  return true;
}

void IPMain::ShowMessage(MessageIcon icon, const std::string& title, const std::string& text) {
  QMessageBox box(icon == MessageIcon::kCritical ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromStdString(title), MessageText(QString::fromStdString(text)),
                  QMessageBox::Ok, this);
  // By default the box guesses the format, and text that looks like markup would be rendered as
  // rich text; file names must appear as they are.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::string IPMain::ShowFileDialog(const FileDialogRequest& request) {
  // common_dialog_ outlives the call and its file name is overwritten by each show, so the four
  // settings are written afresh each time.
  common_dialog_.SetDefaultExt(QString::fromStdString(request.default_ext));
  common_dialog_.SetFilter(QString::fromStdString(request.filter));
  common_dialog_.SetDialogTitle(QString::fromStdString(request.title));
  common_dialog_.SetFileName(QString::fromStdString(request.file_name));
  if (request.kind == FileDialogRequest::Kind::kOpen) {
    common_dialog_.ShowOpen();
  } else {
    common_dialog_.ShowSave();
  }
  return common_dialog_.FileName().toStdString();
}

std::string IPMain::DecimalSeparator() { return display_locale_.decimalPoint().toStdString(); }

// close() raises closeEvent, so this path also asks logic_.CloseRequested(), and the window stays
// open if the answer is no.
void IPMain::Close() { close(); }

void IPMain::closeEvent(QCloseEvent* event) {
  // During a run the logic stops it and asks for the close once the run has ended.
  if (logic_.CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool IPMain::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box == nullptr || (box != path_ori_ && box != path_target_)) {
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Drag enter and drag move events both derive from QDropEvent, which makes this cast valid.
      // Both must be accepted, or the toolkit does not deliver the drop.
      auto* drag = static_cast<QDropEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DroppedFile(drop->mimeData());
      if (path.isEmpty()) break;
      // The box is not changed here; logic_ learns which one was hit and what to do with the path
      // is left to it. Returning true then keeps the event from the line edit, while a break hands
      // it on for the usual text drop.
      logic_.FileDropped(box == path_ori_ ? Control::kPathOri : Control::kPathTarget,
                         path.toStdString());
      drop->acceptProposedAction();
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace velmora::app
