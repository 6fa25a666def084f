/*
 * Builds the window's controls from the design tables and carries traffic both ways between them
 * and logic_. Clicks, accepted drops and close requests go into logic_, which answers through the
 * view overrides; these pick a widget by its Control value and convert between UTF-8 strings and
 * QString. The controls must exist and the tick clock must run before logic_.Load(). Widgets are
 * owned by their Qt parent, so the raw pointers are never deleted here.
 */
#include "app/qt/ipmain.h"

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

#include "app/form.h"
#include "app/qt/bar_fill.h"
#include "app/qt/colour_button.h"
#include "app/qt/painted_label.h"
#include "app/qt/window_icon.h"
#include "app/texts.h"

namespace velmora::app {

namespace {

// The window is laid out in the toolkit's device-independent pixels, which are the design's
// pixels; the toolkit scales them, and the fonts' points, to the screen's density.
constexpr form::Scale kLayoutScale;

QRect Pixels(const form::Rect& twips) {
  const form::Rect place = kLayoutScale.Place(twips);
  return QRect(place.left, place.top, place.width, place.height);
}

QColor Colour(const form::Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Left leaves the switch by break, so it is also the result for a value outside the enumeration.
Qt::Alignment Alignment(form::Alignment alignment) {
  switch (alignment) {
    case form::Alignment::kCentre:
      return Qt::AlignHCenter | Qt::AlignTop;
    case form::Alignment::kRight:
      return Qt::AlignRight | Qt::AlignTop;
    case form::Alignment::kLeft:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

QFont WindowFont(form::Weight weight) {
  QFont font;
  // The designed face first, then CJK faces that Linux systems ship.
  font.setFamilies({QString::fromUtf8(form::kFontFace), QStringLiteral("SimSun"),
                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
  font.setPointSize(form::kFontPoints);
  font.setBold(weight == form::Weight::kBold);
  return font;
}

// Qt takes a disabled widget's colours from the palette's Disabled group. With keep_disabled_look
// that group is left alone and the text still greys out; without it the text has the given colour
// in all three groups.
void SetTextColour(QWidget* widget, const QColor& colour, bool keep_disabled_look) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  if (!keep_disabled_look) palette.setColor(QPalette::Disabled, QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// A child widget does not paint its palette's Window colour by itself; autoFillBackground makes Qt
// fill it before each paint.
void SetOpaque(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// What every control takes from its design: its name, place, font, tooltip and state.
template <typename T>
T* Designed(T* control, const form::ControlDesign& design) {
  // BuildControls finds the controls of the focus order by this name, so it must be unique within
  // the window.
  control->setObjectName(QString::fromLatin1(design.name));
  control->setGeometry(Pixels(design.place));
  control->setFont(WindowFont(design.weight));
  if (design.tooltip != nullptr) control->setToolTip(QString::fromUtf8(design.tooltip));
  control->setEnabled(design.enabled);
  return control;
}

QPushButton* MakeButton(QWidget* parent, const form::ControlDesign& design) {
  auto* button = Designed(
      new ColourButton(QString::fromUtf8(design.text), Colour(*design.ground), parent), design);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

QLineEdit* MakePathBox(QWidget* parent, const form::ControlDesign& design) {
  auto* box = Designed(new QLineEdit(parent), design);
  // QLineEdit otherwise cuts its text at 32767 characters.
  box->setMaxLength(std::numeric_limits<int>::max());
  return box;
}

QLabel* MakeCaptionLabel(QWidget* parent, const form::ControlDesign& design) {
  auto* label = Designed(new QLabel(QString::fromUtf8(design.text), parent), design);
  label->setAlignment(Alignment(design.alignment));
  label->setFocusPolicy(Qt::NoFocus);
  SetTextColour(label, Colour(*design.text_colour), false);
  return label;
}

// A label that paints only its text, over what lies beneath it.
PaintedLabel* MakePaintedLabel(QWidget* parent, const form::ControlDesign& design) {
  auto* label = Designed(new PaintedLabel(parent, Alignment(design.alignment)), design);
  // A disabled one keeps the toolkit's disabled look.
  SetTextColour(label, Colour(*design.text_colour), !design.enabled);
  return label;
}

// One of the bar's two blocks, opaque in its colour.
template <typename T>
T* MakeBlock(T* block, const form::ControlDesign& design) {
  Designed(block, design);
  block->setFocusPolicy(Qt::NoFocus);
  SetOpaque(block, Colour(*design.ground));
  return block;
}

// A path of the one local file dropped, or the empty text when the drop is anything else.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  // Two files, or one web address, give the empty text, which eventFilter takes as a drop to leave
  // to the text box.
  if (urls.size() != 1 || !urls.first().isLocalFile()) return QString();
  return QDir::toNativeSeparators(urls.first().toLocalFile());
}

// Turns each CR LF into one LF: kAboutText, with five such pairs, would keep its six lines. A lone
// CR or LF stays as it is.
QString MessageText(const QString& text) {
  // The toolkit breaks lines at LF on every platform.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

}  // namespace

// CustomizeWindowHint drops the default decorations, so only the listed ones are asked for: title,
// system menu and close button, with no minimise or maximise. The members are initialised in the
// order of their declaration, while the control pointers are still null.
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
  setFixedSize(Pixels(form::kClientArea).size());
  setFont(WindowFont(form::Weight::kRegular));
  SetOpaque(this, Colour(form::kWindowGround));
  BuildControls();
  since_start_.start();
  // Stays last: from here logic_ may call the view functions, which dereference the control
  // pointers and read the clock.
  logic_.Load();
}

// The members go first, logic_ before the others, and only then does QWidget's destructor delete
// the child widgets.
IPMain::~IPMain() = default;

void IPMain::BuildControls() {
  db_ori_ = MakeCaptionLabel(this, form::kDBori);
  db_target_ = MakeCaptionLabel(this, form::kDBtarget);
  path_ori_ = MakePathBox(this, form::kPathOri);
  path_target_ = MakePathBox(this, form::kPathTarget);
  open_diag1_ = MakeButton(this, form::kOpenDiag1);
  open_diag2_ = MakeButton(this, form::kOpenDiag2);
  operation_ = MakeButton(this, form::kOperation);
  about_ = MakeButton(this, form::kAbout);
  bar_state_ = MakePaintedLabel(this, form::kBarState);
  // The bar from the bottom up: the later sibling lies on top.
  bar_back_ = MakeBlock(new QWidget(this), form::kBarBack);
  bar_fore_ =
      MakeBlock(new BarFill(this, form::kRestingFillWidth, Pixels(form::kBarBack.place).width()),
                form::kBarFore);
  bar_text_ = MakePaintedLabel(this, form::kBarText);

  // Links each control to its successor: three entries give the pairs 0-1 and 1-2. Every name in
  // kFocusOrder must belong to a control built above, since findChild returns null for an unknown
  // one, and the list must not be empty because front() is read next.
  for (std::size_t i = 0; i + 1 < form::kFocusOrder.size(); ++i) {
    setTabOrder(findChild<QWidget*>(QString::fromLatin1(form::kFocusOrder[i]->name)),
                findChild<QWidget*>(QString::fromLatin1(form::kFocusOrder[i + 1]->name)));
  }
  // The window is not shown yet; Qt remembers the choice and gives this control the focus once the
  // window becomes active.
  findChild<QWidget*>(QString::fromLatin1(form::kFocusOrder.front()->name))->setFocus();

  // The filter sees a box's drag events before QLineEdit does, which would insert the dropped text
  // at the cursor.
  path_ori_->installEventFilter(this);
  path_target_->installEventFilter(this);

  connect(operation_, &QPushButton::clicked, this, [this] { logic_.OperationClick(); });
  connect(open_diag1_, &QPushButton::clicked, this, [this] { logic_.OpenDiag1Click(); });
  connect(open_diag2_, &QPushButton::clicked, this, [this] { logic_.OpenDiag2Click(); });
  connect(about_, &QPushButton::clicked, this, [this] { logic_.AboutClick(); });
}

// Centres within the available area, which leaves out panels and taskbars. With an area of 1920 by
// 1040 at the origin and a frame of 400 by 300, the top left corner lands at 760, 370. move()
// places the frame, not the client area, so frameGeometry() is the size to use.
void IPMain::CenterOnScreen() {
  QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (target == nullptr) return;
  QRect placed(QPoint(), frameGeometry().size());
  placed.moveCenter(target->availableGeometry().center());
  move(placed.topLeft());
}

// The two caption labels and the bar's blocks have no case here, so logic_ cannot address them by
// Control.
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

// The casts rely on the case groups matching the types Widget() returns. A new Control value needs
// a case in Widget(), here and in SetText().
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

// Delivers clicks, drops and close events too, so logic_ can be entered again before this call
// returns to it.
void IPMain::ProcessEvents() { QCoreApplication::processEvents(); }

std::uint64_t IPMain::Tick() { return static_cast<std::uint64_t>(since_start_.elapsed()); }

// Rounds to whole hertz, so 59.94 gives 60; 0 means that no screen is known.
int IPMain::RefreshRate() { return screen() != nullptr ? qRound(screen()->refreshRate()) : 0; }

void IPMain::ShowMessage(MessageIcon icon, const std::string& title, const std::string& text) {
  QMessageBox box(icon == MessageIcon::kCritical ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromStdString(title), MessageText(QString::fromStdString(text)),
                  QMessageBox::Ok, this);
  // Qt would otherwise guess the format, and text that looks like markup would be shown as rich
  // text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// The dialog object is kept between calls, so all five properties are set each time and none is
// left over from the other chooser. They must be set before the dialog is shown.
std::string IPMain::ShowFileDialog(const FileDialogRequest& request) {
  common_dialog_.SetDefaultExt(QString::fromStdString(request.default_ext));
  common_dialog_.SetFilter(QString::fromStdString(request.filter));
  common_dialog_.SetDialogTitle(QString::fromStdString(request.title));
  common_dialog_.SetFileName(QString::fromStdString(request.file_name));
  common_dialog_.SetInitialFolder(QString::fromStdString(request.folder));
  if (request.kind == FileDialogRequest::Kind::kOpen) {
    common_dialog_.ShowOpen();
  } else {
    common_dialog_.ShowSave();
  }
  return common_dialog_.FileName().toStdString();
}

std::string IPMain::DecimalSeparator() { return display_locale_.decimalPoint().toStdString(); }

// close() sends a close event, so closeEvent asks logic_ once more, and the window closes only if
// CloseRequested() then returns true.
void IPMain::Close() { close(); }

void IPMain::closeEvent(QCloseEvent* event) {
  // During a run the logic stops it and asks for the close once the run has ended.
  if (logic_.CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Returning true ends the event's handling here; whatever is passed on to QWidget::eventFilter
// goes on to the box itself.
bool IPMain::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box == nullptr || (box != path_ori_ && box != path_target_)) {
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves both.
      auto* drag = static_cast<QDropEvent*>(event);
      // Anything but a single local file falls through to QLineEdit, so dragging plain text into a
      // box still works.
      if (DroppedFile(drag->mimeData()).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = DroppedFile(drop->mimeData());
      if (path.isEmpty()) break;
      // The path is handed to logic_ and not written into the box here; the drop is accepted
      // whatever logic_ does with it.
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
