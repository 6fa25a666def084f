// The window as designed: controls, texts, places, colours, focus, and the three display
// operations that the run calls.
#include <limits>

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>

#include "app/qt/bar_fill.h"
#include "app/qt/common_dialog.h"
#include "app/qt/painted_label.h"
#include "app/qt/window_icon.h"
#include "window_test_util.h"

using namespace velmora::app;
using namespace velmora::app::testing;

// Positions and sizes in these tests are in the window's own units. Tests that read pixels from an
// image first multiply by the image's device pixel ratio, so that they also hold on a scaled
// screen.
class DesignTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsHaveTheirPlacesAndTexts_data();
  void controlsHaveTheirPlacesAndTexts();
  void windowIsFixedCaptionedAndCentred();
  void coloursFontsAndStates();
  void grabShowsBackgroundBarFillAndButtons();
  void fullFillCoversTheWholeBarAtEveryScale();
  void buttonsKeepTheirCyanUnderEveryStyle();
  void focusStartsInPathOriAndFollowsTheOrder();
  void enterPressesTheFocusedButton_data();
  void enterPressesTheFocusedButton();
  void progressShowsTheCounterAndDrawsTheFill_data();
  void progressShowsTheCounterAndDrawsTheFill();
  void completionAndRestoreTouchOnlyTheirOwn();
  void iconIsDrawnToTheDescription();
};

void DesignTest::controlsHaveTheirPlacesAndTexts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("rect");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("tip");
  // Rectangles are x, y, width and height. The control's name serves both as the row's tag and as
  // the first column.
  auto row = [](const char* name, QRect rect, const char* text, const char* tip) {
    QTest::newRow(name) << QString::fromLatin1(name) << rect << Utf8(text) << Utf8(tip);
  };
  row("DBori", {10, 10, 85, 15}, "原IP数据库文件", "");
  row("PathOri", {100, 5, 190, 20}, "", "");
  row("OpenDiag1", {295, 5, 50, 20}, "浏览", "选定原IP数据库文件");
  row("DBtarget", {10, 35, 85, 15}, "目标mdb数据库", "");
  row("PathTarget", {100, 30, 190, 20}, "", "");
  row("OpenDiag2", {295, 30, 50, 20}, "指定", "指定要保存到的目标mdb数据库路径及文件名");
  row("BarState", {5, 60, 250, 20}, "", "");
  row("BarBack", {5, 80, 250, 15}, "", "");
  // At rest the fill is one unit wide, not zero, and lies on the left edge of BarBack.
  row("BarFore", {5, 80, 1, 15}, "", "");
  row("BarText", {5, 80, 250, 15}, "", "");
  row("Operation", {260, 70, 40, 25}, "开始", "");
  row("About", {305, 70, 40, 25}, "关于", "开发者：Quorvel");
}

void DesignTest::controlsHaveTheirPlacesAndTexts() {
  QFETCH(QString, name);
  QFETCH(QRect, rect);
  QFETCH(QString, text);
  QFETCH(QString, tip);
  FakeWorld world;
  IPMain window(world.Services());
  QWidget* control = Find(window, name.toLatin1().constData());
  QCOMPARE(control->geometry(), rect);
  QCOMPARE(control->toolTip(), tip);
  // The controls have different classes with no common text accessor, so each class is tried in
  // turn. A control that matches none leaves the string null, which compares equal to the empty
  // text expected of it.
  QString shown;
  if (auto* label = dynamic_cast<QLabel*>(control)) shown = label->text();
  if (auto* painted = dynamic_cast<PaintedLabel*>(control)) shown = painted->text();
  if (auto* box = dynamic_cast<QLineEdit*>(control)) shown = box->text();
  if (auto* button = dynamic_cast<QPushButton*>(control)) shown = button->text();
  QCOMPARE(shown, text);
}

void DesignTest::windowIsFixedCaptionedAndCentred() {
  FakeWorld world;
  IPMain window(world.Services());
  window.CenterOnScreen();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.CenterOnScreen();  // again, now that the frame is known
  QCOMPARE(window.windowTitle(), QStringLiteral("Velmora"));
  QCOMPARE(window.size(), QSize(350, 107));
  // Equal limits are what keep the user from resizing the window.
  QCOMPARE(window.minimumSize(), window.maximumSize());
  const Qt::WindowFlags flags = window.windowFlags();
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!window.windowIcon().isNull());
  // The available geometry leaves out space taken by panels or a taskbar, so this centre can
  // differ from that of the full screen.
  const QPoint centre = window.screen()->availableGeometry().center();
  // One unit of tolerance, because an even width such as 350 has no middle column and QRect rounds
  // its centre to a whole number.
  QVERIFY(qAbs(window.frameGeometry().center().x() - centre.x()) <= 1);
  QVERIFY(qAbs(window.frameGeometry().center().y() - centre.y()) <= 1);
  // Nothing overlaps but the three layers of the bar.
  QList<QWidget*> controls;
  for (const char* name : {"DBori", "PathOri", "OpenDiag1", "DBtarget", "PathTarget", "OpenDiag2",
                           "BarState", "BarBack", "Operation", "About"}) {
    controls << Find(window, name);
  }
  // Each pair is checked once. Neighbours may touch: BarState covers rows 60 to 79 and BarBack
  // starts at row 80, which does not count as an intersection.
  for (qsizetype i = 0; i < controls.size(); ++i) {
    for (qsizetype j = i + 1; j < controls.size(); ++j) {
      QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
               qPrintable(controls[i]->objectName() + " overlaps " + controls[j]->objectName()));
    }
  }
}

void DesignTest::coloursFontsAndStates() {
  FakeWorld world;
  IPMain window(world.Services());
  // Reads the active colour group explicitly; the current group of the disabled BarState would
  // give the disabled colour instead of the designed one.
  auto text_colour = [&](const char* name) {
    return Find(window, name)->palette().color(QPalette::Active, QPalette::WindowText);
  };
  QCOMPARE(text_colour("DBori"), QColor(255, 255, 0));
  QCOMPARE(text_colour("DBtarget"), QColor(255, 255, 0));
  QCOMPARE(text_colour("BarState"), QColor(255, 192, 128));
  QCOMPARE(text_colour("BarText"), QColor(128, 0, 0));
  // Tests the one flag only, so the vertical alignment may be anything.
  QVERIFY(Find<QLabel>(window, "DBori")->alignment() & Qt::AlignRight);
  // BarState is shown disabled, so its text takes the toolkit's disabled colour.
  QVERIFY(Find(window, "BarState")->palette().color(QPalette::Disabled, QPalette::WindowText) !=
          QColor(255, 192, 128));

  for (const char* name : {"BarState", "BarBack", "BarFore"}) {
    QVERIFY2(!Find(window, name)->isEnabled(), name);
  }
  for (const char* name :
       {"BarText", "PathOri", "PathTarget", "OpenDiag1", "OpenDiag2", "Operation", "About"}) {
    QVERIFY2(Find(window, name)->isEnabled(), name);
  }
  for (const char* name : {"DBori", "DBtarget", "BarState", "BarBack", "BarFore", "BarText"}) {
    QCOMPARE(Find(window, name)->focusPolicy(), Qt::NoFocus);
  }
  // In a QDialog either flag could let Enter press a button that does not have the focus.
  for (const char* name : {"OpenDiag1", "OpenDiag2", "Operation", "About"}) {
    auto* button = Find<QPushButton>(window, name);
    QVERIFY2(!button->isDefault() && !button->autoDefault(), name);
  }

  // The designed face where installed, else an installed CJK face; 9 points; bold where given.
  const QFontInfo face(window.font());
  QVERIFY2(QStringList({"宋体", "SimSun", "WenQuanYi Zen Hei"}).contains(face.family()),
           qPrintable(face.family()));
  QCOMPARE(window.font().pointSize(), 9);
  for (const char* name : {"Operation", "BarState", "BarText"}) {
    QVERIFY2(Find(window, name)->font().bold(), name);
  }
  for (const char* name : {"DBori", "PathOri", "OpenDiag1", "About"}) {
    QVERIFY2(!Find(window, name)->font().bold(), name);
    QCOMPARE(Find(window, name)->font().pointSize(), 9);
  }

  // Stacking: the later sibling is drawn on top.
  const QObjectList children = window.children();
  const auto place = [&](const char* name) { return children.indexOf(Find(window, name)); };
  QVERIFY(place("BarBack") < place("BarFore"));
  QVERIFY(place("BarFore") < place("BarText"));
}

void DesignTest::grabShowsBackgroundBarFillAndButtons() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QImage image = window.grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  // Takes a point in window units and reads whatever image holds at that moment. The image is
  // captured by reference, so assigning a new grab below also changes what this reads.
  auto at = [&](int x, int y) {
    return QColor(image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
  };
  QCOMPARE(at(2, 2), QColor(48, 150, 252));    // the window's blue
  // The bar covers columns 5 to 254 and rows 80 to 94. Row 87 is its middle, column 5 is the only
  // one filled at rest, and column 254 is its last.
  QCOMPARE(at(5, 87), QColor(255, 192, 128));  // the one-pixel fill at rest
  QCOMPARE(at(6, 87), QColor(192, 192, 192));  // the bar's silver next to it
  QCOMPARE(at(254, 87), QColor(192, 192, 192));
  QCOMPARE(at(100, 65), QColor(48, 150, 252));  // BarState is transparent
  // Each button shows its light cyan inside its border, away from the caption.
  for (const char* name : {"OpenDiag1", "OpenDiag2", "Operation", "About"}) {
    const QRect r = Find(window, name)->geometry();
    // QRect::bottom() is the last row inside the rectangle. For Operation, at 260, 70 with size 40
    // by 25, it is 94, so the point read is 265, 89.
    QCOMPARE(at(r.left() + 5, r.bottom() - 5), QColor(128, 255, 255));
  }

  // Also with the focus on a button, in the active window.
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  for (const char* name : {"OpenDiag1", "Operation"}) {
    Find(window, name)->setFocus();
    image = window.grab().toImage();
    const QRect r = Find(window, name)->geometry();
    QCOMPARE(at(r.left() + 5, r.bottom() - 5), QColor(128, 255, 255));
  }

  // Goes through the three display operations in the order of a finished run, with the progress at
  // its total.
  window.Logic().ShowProgress(345, 345);
  window.Logic().ShowCompletion(2.5f);
  window.Logic().RestoreControls();
  QCoreApplication::processEvents();
  image = window.grab().toImage();
  QCOMPARE(at(5, 81), QColor(255, 192, 128));
  QCOMPARE(at(254, 81), QColor(255, 192, 128));  // the fill covers the whole bar
  // The counter, whose repaint waits for the end of a frame, is on the screen by the end of
  // the run: read back what the window last put on the screen, not a fresh rendering.
  image = window.screen()->grabWindow(window.winId()).toImage();
  bool counter_painted = false;
  // Searches the area of BarState, which is transparent, so a pixel that is not the window's blue
  // must belong to the counter's text. Both loops stop at the first one found.
  for (int y = 60; y < 80 && !counter_painted; ++y) {
    for (int x = 5; x < 255 && !counter_painted; ++x) {
      counter_painted = at(x, y) != QColor(48, 150, 252);
    }
  }
  QVERIFY(counter_painted);
  // Column 255 is the first to the right of the bar; a full fill must not spill into it.
  QCOMPARE(at(255, 81), QColor(48, 150, 252));
  // The completion text is drawn in maroon, centred over the fill.
  bool maroon_left = false;
  bool maroon_right = false;
  for (int y = 80; y < 95; ++y) {
    for (int x = 5; x < 255; ++x) {
      const QColor c = at(x, y);
      // The range around maroon (128, 0, 0) allows for smoothed edges of the letters, yet excludes
      // the fill and the silver, whose red values are 255 and 192.
      if (c.red() > 100 && c.red() < 170 && c.green() < 60 && c.blue() < 60) {
        (x < 130 ? maroon_left : maroon_right) = true;
      }
    }
  }
  QVERIFY(maroon_left && maroon_right);
}

// In the screen's pixels, at whatever scale the toolkit draws (QT_SCALE_FACTOR: ctest runs this
// at 1 and at 1.5): the bar's silver and the fill at rest together, and a full fill alone, cover
// the same pixels of the bar's bottom row.
void DesignTest::fullFillCoversTheWholeBarAtEveryScale() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Returns the first column whose colour is in the list and the number of such columns, or -1 and
  // 0 if there are none.
  const auto bar_row = [&window](const QList<QColor>& colours) {
    const QImage image = window.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect bar = Find(window, "BarBack")->geometry();
    // The bar's lower edge is scaled first and one pixel is then taken off. At scale 1 this gives
    // 95 - 1 = 94, and at 1.5 it gives 142 - 1 = 141. Scaling bottom() instead would miss the last
    // row at scale 2, with 188 in place of 189.
    const int y = static_cast<int>((bar.top() + bar.height()) * ratio) - 1;
    int first = -1;
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
      const bool in = colours.contains(QColor(image.pixel(x, y)));
      if (in && first < 0) first = x;
      if (in) ++count;
    }
    return std::pair{first, count};
  };
  const QColor orange(255, 192, 128);
  const QColor silver(192, 192, 192);
  const auto [rest_left, rest_width] = bar_row({orange, silver});
  window.Logic().ShowProgress(345, 345);
  window.Logic().RestoreControls();
  const auto [full_left, full_width] = bar_row({orange});
  // Without this, two searches that found nothing would agree with each other and the test would
  // pass.
  QVERIFY(rest_width >= 250);
  QCOMPARE(full_left, rest_left);
  QCOMPARE(full_width, rest_width);
}

void DesignTest::buttonsKeepTheirCyanUnderEveryStyle() {
  const QString original = QApplication::style()->name();
  // The keys are the styles available where the test runs, so the failure message names the style.
  for (const QString& key : QStyleFactory::keys()) {
    // The style is set before the window is built, so the buttons start out under it. The
    // application takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(key));
    FakeWorld world;
    IPMain window(world.Services());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (const char* name : {"OpenDiag1", "Operation"}) {
      const QRect r = Find(window, name)->geometry();
      const QColor face(image.pixel(static_cast<int>((r.left() + 5) * ratio),
                                    static_cast<int>((r.bottom() - 5) * ratio)));
      QVERIFY2(face == QColor(128, 255, 255), qPrintable(key + ": " + face.name()));
    }
  }
  QApplication::setStyle(QStyleFactory::create(original));
}

void DesignTest::focusStartsInPathOriAndFollowsTheOrder() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  // Qt reports a focus widget only for the active window, so the window must be active before the
  // focus is read.
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QCOMPARE(QApplication::focusWidget(), Find(window, "PathOri"));
  // Focus starts in PathOri, so six presses of Tab visit the other five controls and come back to
  // it, which shows that the order closes into a ring.
  const char* order[] = {"PathTarget", "OpenDiag1", "OpenDiag2", "Operation", "About", "PathOri"};
  for (const char* name : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
  }
}

void DesignTest::enterPressesTheFocusedButton_data() {
  // The key and its modifiers travel as plain integers and are cast back to the Qt types when the
  // key is sent.
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  for (const char* name : {"OpenDiag1", "OpenDiag2", "Operation", "About"}) {
    const QByteArray button(name);
    QTest::newRow(button + " Return")
        << QString::fromLatin1(name) << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow(button + " keypad Enter")
        << QString::fromLatin1(name) << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow(button + " Space")
        << QString::fromLatin1(name) << int(Qt::Key_Space) << int(Qt::NoModifier);
  }
}

void DesignTest::enterPressesTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  FakeWorld world;
  IPMain window(world.Services());
  int dialogs = 0;
  window.Dialog().SetPresenter([&dialogs](QWidget*, const CommonDialog::Request&) {
    ++dialogs;
    return QStringLiteral("/tmp/chosen");
  });
  window.show();
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
  auto* pressed = Find<QPushButton>(window, button.toLatin1().constData());
  pressed->setFocus();
  QCOMPARE(QApplication::focusWidget(), pressed);
  std::vector<SeenBox> boxes;
  // Only the About button opens a message box, and it has to be dealt with in advance because the
  // key press blocks while the box is open.
  if (button == QStringLiteral("About")) CloseNextMessageBox(boxes);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  // Exactly the one Click of the focused button.
  QCOMPARE(dialogs + world.runs + static_cast<int>(boxes.size()), 1);
  if (button == QStringLiteral("OpenDiag1")) {
    QCOMPARE(Find<QLineEdit>(window, "PathOri")->text(), QStringLiteral("/tmp/chosen"));
  } else if (button == QStringLiteral("OpenDiag2")) {
    QCOMPARE(Find<QLineEdit>(window, "PathTarget")->text(), QStringLiteral("/tmp/chosen"));
  } else if (button == QStringLiteral("Operation")) {
    QCOMPARE(world.runs, 1);
  } else {
    QCOMPARE(static_cast<int>(boxes.size()), 1);
  }
}

// The width is done / total * 250, kept as a float, and drawn is that width rounded to whole
// units. For 12 of 345 it is 8.695652, drawn as 9; for 1 of 3 it is 83.333336, drawn as 83.
void DesignTest::progressShowsTheCounterAndDrawsTheFill_data() {
  QTest::addColumn<int>("done");
  QTest::addColumn<int>("total");
  QTest::addColumn<QString>("counter");
  QTest::addColumn<float>("width");
  QTest::addColumn<int>("drawn");
  QTest::newRow("12 of 345") << 12 << 345 << "12 / 345" << 8.695652f << 9;
  QTest::newRow("all") << 345 << 345 << "345 / 345" << 250.0f << 250;
  QTest::newRow("first of a million") << 1 << 1000000 << "1 / 1000000" << 0.00025f << 0;
  QTest::newRow("one short") << 9 << 10 << "9 / 10" << 225.0f << 225;
  QTest::newRow("a third") << 1 << 3 << "1 / 3" << 83.333336f << 83;
  // Multiplying this count by 250 as an int would overflow, so the row fails if the width is
  // worked out in integers.
  QTest::newRow("largest") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
                           << "2147483647 / 2147483647" << 250.0f << 250;
  // Neither number has an exact float form: they become 16777216 and 16777220. That gives
  // 249.999939, whereas exact arithmetic would come to about 249.99997. Rounding still draws the
  // full 250.
  QTest::newRow("rounded product")
      << 16777217 << 16777219 << "16777217 / 16777219" << 249.999939f << 250;
  // A negative count is shown as it is and keeps its negative width, but the drawn fill stops at
  // 0.
  QTest::newRow("negative") << -3 << 7 << "-3 / 7" << -107.14286f << 0;
}

// The numbers are the logic's (window_logic_test checks them); the window shows the counter
// as told and draws the fill rounded to whole pixels, keeping the exact width.
void DesignTest::progressShowsTheCounterAndDrawsTheFill() {
  QFETCH(int, done);
  QFETCH(int, total);
  QFETCH(QString, counter);
  QFETCH(float, width);
  QFETCH(int, drawn);
  FakeWorld world;
  IPMain window(world.Services());
  window.Logic().ShowProgress(done, total);
  window.Logic().RestoreControls();
  QCOMPARE(Find<PaintedLabel>(window, "BarState")->text(), counter);
  auto* fill = Find<BarFill>(window, "BarFore");
  // Compared with == because QCOMPARE treats floats that are nearly equal as equal. Nine
  // significant digits in the message are enough to tell any two floats apart.
  QVERIFY2(fill->Width() == width, qPrintable(QString::number(double(fill->Width()), 'g', 9)));
  QCOMPARE(fill->geometry(), QRect(5, 80, drawn, 15));
}

void DesignTest::completionAndRestoreTouchOnlyTheirOwn() {
  FakeWorld world;
  IPMain window(world.Services());
  // The seconds follow the display locale, so 2.5 appears with a decimal comma in German. The C
  // locale below gives a point, and 0 appears without decimals.
  window.SetDisplayLocale(QLocale(QLocale::German));
  window.Logic().ShowProgress(1, 345);
  window.Logic().ShowCompletion(2.5f);
  QCOMPARE(Find<PaintedLabel>(window, "BarText")->text(), Utf8("完成！耗时2,5秒"));
  window.SetDisplayLocale(QLocale::c());
  window.Logic().ShowCompletion(0.0f);
  QCOMPARE(Find<PaintedLabel>(window, "BarText")->text(), Utf8("完成！耗时0秒"));
  window.Logic().ShowCompletion(-3.25f);
  QCOMPARE(Find<PaintedLabel>(window, "BarText")->text(), Utf8("完成！耗时-3.25秒"));

  // Puts the controls into a state that RestoreControls has to undo: choosers and path boxes
  // disabled, and another caption on the Operation button.
  for (const char* name : {"OpenDiag1", "OpenDiag2", "PathOri", "PathTarget"}) {
    Find(window, name)->setEnabled(false);
  }
  Find<QPushButton>(window, "Operation")->setText(Utf8("停止"));
  window.Logic().RestoreControls();
  for (const char* name : {"OpenDiag1", "OpenDiag2", "PathOri", "PathTarget"}) {
    QVERIFY2(Find(window, name)->isEnabled(), name);
  }
  QCOMPARE(Find<QPushButton>(window, "Operation")->text(), Utf8("开始"));
  // Restoring must leave the results on show. The counter, the completion text and the fill of 1 /
  // 345 * 250 = 0.724637687 all stay, and BarState stays disabled, as designed.
  QCOMPARE(Find<PaintedLabel>(window, "BarState")->text(), QStringLiteral("1 / 345"));
  QVERIFY(Find<BarFill>(window, "BarFore")->Width() == 0.724637687f);
  QCOMPARE(Find<PaintedLabel>(window, "BarText")->text(), Utf8("完成！耗时-3.25秒"));
  QVERIFY(!Find(window, "BarState")->isEnabled());
}

void DesignTest::iconIsDrawnToTheDescription() {
  const QImage icon = WindowIconImage(32);
  QCOMPARE(icon.size(), QSize(32, 32));
  // Collects the distinct pixel values, fully transparent ones included, for the limit of 16
  // below.
  QSet<QRgb> colours;
  int transparent = 0;
  int magenta = 0;
  int blue = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb pixel = icon.pixel(x, y);
      colours.insert(pixel);
      if (qAlpha(pixel) == 0) ++transparent;
      if (pixel == qRgb(255, 0, 255)) ++magenta;
      // Counts opaque pixels without any red or green, so darker shades of blue are included, down
      // to black.
      if (qAlpha(pixel) == 255 && qRed(pixel) == 0 && qGreen(pixel) == 0) ++blue;
    }
  }
  QVERIFY(colours.size() <= 16);
  // Both the transparent and the magenta parts must be present, with more blue than magenta; exact
  // shapes are not checked, apart from the transparent top left corner.
  QVERIFY(transparent > 0 && magenta > 0 && blue > magenta);
  QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
}

QTEST_MAIN(DesignTest)
#include "design_test.moc"
