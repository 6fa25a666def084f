// The Click of Operation against recorded services: the start branch and its silent refusals,
// the nested stop, the guard against a second run, About and closing during a run, and the
// failure boxes.
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QLineEdit>

#include "app/qt/painted_label.h"
#include "window_test_util.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::app::testing;

namespace {

// Drives the Qt window through clicks while FakeWorld supplies the start's answers and the run. A
// press returns only after the fake run has ended. At each range that run shows progress,
// processes events, calls after_range and then tests the caption, breaking off if it reads "开始".
// What has to happen during a run is therefore queued before the press or placed in after_range,
// and the checks after the press see the final state.
const char kSource[] = "/data/源 ip.dat";
const char kTarget[] = " /data/目标.mdb ";  // spaces kept: paths are used unchanged

// Keeps no copy of the world: the services point back to it, so the FakeWorld must be declared
// first and outlive the window.
struct Window {
  explicit Window(FakeWorld& world) : window(world.Services()) {
    // Fixes the decimal separator to a point, so that "2.5秒" is expected whatever the locale of
    // the machine.
    window.SetDisplayLocale(QLocale::c());
    Find<QLineEdit>(window, "PathOri")->setText(Utf8(kSource));
    Find<QLineEdit>(window, "PathTarget")->setText(Utf8(kTarget));
    window.show();
  }
  QPushButton* Operation() { return Find<QPushButton>(window, "Operation"); }
  QString Caption() { return Operation()->text(); }
  QString Counter() { return Find<PaintedLabel>(window, "BarState")->text(); }
  QString BarText() { return Find<PaintedLabel>(window, "BarText")->text(); }
  bool InputsEnabled() {
    bool all = true;
    for (const char* name : {"OpenDiag1", "OpenDiag2", "PathOri", "PathTarget"}) {
      all = all && Find(window, name)->isEnabled();
    }
    return all;
  }
  // Not the negation of InputsEnabled: with only some of the four disabled both return false, so a
  // window left halfway fails either check.
  bool InputsDisabled() {
    bool none = true;
    for (const char* name : {"OpenDiag1", "OpenDiag2", "PathOri", "PathTarget"}) {
      none = none && !Find(window, name)->isEnabled();
    }
    return none;
  }
  void Press() { QTest::mouseClick(Operation(), Qt::LeftButton); }

  IPMain window;
};

}  // namespace

class StartStopTest : public QObject {
  Q_OBJECT

 private slots:
  void startRunsWithTheBoxesUnchangedAndEndsIdle();
  void refusalsAreSilent_data();
  void refusalsAreSilent();
  void oldTargetIsRemovedBeforeTheRun();
  void nestedPressStopsAfterTheRangeInHand();
  void doublePressStartsNoSecondRun();
  void aboutDuringARunWaitsAndTheRunGoesOn();
  void closingDuringARunStopsThenCloses();
  void closingWhenIdleCloses();
  void failureBoxIsCriticalWithItsLines();
  void runThatCannotBeginLeavesTheWindowIdle();
};

void StartStopTest::startRunsWithTheBoxesUnchangedAndEndsIdle() {
  FakeWorld world;
  Window w(world);
  w.window.Logic().ShowCompletion(9.0f);  // a previous run's text, emptied by the start
  // Proves that the callback ran; without it, the checks inside could be skipped unnoticed.
  bool checked = false;
  world.after_range = [&](int done) {
    if (done != 1) return;
    checked = true;
    // A failing QCOMPARE or QVERIFY returns from the lambda only. The failure is recorded, but the
    // run and the rest of the test go on.
    QCOMPARE(w.Caption(), Utf8("停止"));
    QVERIFY(w.InputsDisabled());
    QVERIFY(Find(w.window, "About")->isEnabled());
    QVERIFY(Find(w.window, "Operation")->isEnabled());
    QCOMPARE(w.BarText(), QString());
    QVERIFY(w.window.IsRunning());
  };
  w.Press();
  QVERIFY(checked);
  QCOMPARE(world.runs, 1);
  QCOMPARE(world.run_source, std::string(kSource));
  QCOMPARE(world.run_target, std::string(kTarget));
  QCOMPARE(world.ranges_done, 5);
  QCOMPARE(w.Caption(), Utf8("开始"));
  QVERIFY(w.InputsEnabled());
  QVERIFY(!w.window.IsRunning());
  QCOMPARE(w.Counter(), QStringLiteral("5 / 5"));
  QCOMPARE(w.BarText(), Utf8("完成！耗时2.5秒"));
}

void StartStopTest::refusalsAreSilent_data() {
  QTest::addColumn<bool>("source_present");
  QTest::addColumn<bool>("target_present");
  QTest::addColumn<bool>("target_held");
  QTest::addColumn<bool>("removal_works");
  QTest::addColumn<bool>("target_refused");
  // Counts attempts to remove, successful or not, because the fake records the path before it
  // looks at removal_works.
  QTest::addColumn<int>("removals");
  QTest::newRow("source missing, target left alone")
      << false << true << false << true << false << 0;
  // One removal is expected here: the attempt is recorded, the target stays present, and the start
  // refuses.
  QTest::newRow("target cannot be removed") << true << true << false << false << false << 1;
  // None is expected here: the fake answers that the target is in use before it comes to the
  // removal.
  QTest::newRow("target held by a database") << true << true << true << true << false << 0;
  QTest::newRow("target's files not ours to replace") << true << true << false << true << true << 0;
}

void StartStopTest::refusalsAreSilent() {
  QFETCH(bool, source_present);
  QFETCH(bool, target_present);
  QFETCH(bool, target_held);
  QFETCH(bool, removal_works);
  QFETCH(bool, target_refused);
  QFETCH(int, removals);
  FakeWorld world;
  world.source_present = source_present;
  world.target_present = target_present;
  world.target_held = target_held;
  world.removal_works = removal_works;
  world.target_refused = target_refused;
  Window w(world);
  // Leaves the display of an earlier run, so that a refusal which cleared the counter or the
  // completion text would show.
  w.window.Logic().ShowProgress(3, 7);
  w.window.Logic().ShowCompletion(1.5f);
  w.Press();
  QCOMPARE(world.runs, 0);
  QCOMPARE(static_cast<int>(world.removed.size()), removals);
  QCOMPARE(w.Caption(), Utf8("开始"));
  QVERIFY(w.InputsEnabled());
  QCOMPARE(w.Counter(), QStringLiteral("3 / 7"));
  QCOMPARE(w.BarText(), Utf8("完成！耗时1.5秒"));
  // A blocking box would already have kept the press from returning; this also rules out one left
  // open.
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void StartStopTest::oldTargetIsRemovedBeforeTheRun() {
  FakeWorld world;
  world.target_present = true;
  Window w(world);
  w.Press();
  QCOMPARE(world.removed, std::vector<std::string>{kTarget});
  QCOMPARE(world.runs, 1);
}

void StartStopTest::nestedPressStopsAfterTheRangeInHand() {
  FakeWorld world;
  // Many more ranges than the stop should let through, so a run that was not stopped cannot pass
  // for one that was.
  world.ranges = 345;
  Window w(world);
  QString caption_after_stop;
  // Called after the events of the same range are processed, so at range 1 it already sees the
  // caption the queued click has set.
  world.after_range = [&](int done) {
    if (done == 1) caption_after_stop = w.Caption();
  };
  // Queued before the start: handled in the run's first event processing, as a press made
  // while the run prepares would be.
  QueueClick(w.Operation());
  w.Press();
  QCOMPARE(caption_after_stop, Utf8("开始"));
  QCOMPARE(world.runs, 1);
  QCOMPARE(world.ranges_done, 1);
  QCOMPARE(w.Counter(), QStringLiteral("1 / 345"));
  QCOMPARE(w.BarText(), Utf8("完成！耗时2.5秒"));
  QVERIFY(w.InputsEnabled());
}

void StartStopTest::doublePressStartsNoSecondRun() {
  FakeWorld world;
  world.ranges = 345;
  Window w(world);
  // The second press finds "开始" and takes the start branch inside the first run. The file
  // services would let it through here (a file held open can be removed); only the guard of
  // the window stops it.
  world.after_range = [&](int) { world.target_held = false; };
  // Both clicks wait until the run processes events: the first stops it, and the second arrives
  // while it has yet to end.
  QueueClick(w.Operation());
  QueueClick(w.Operation());
  w.Press();
  QCOMPARE(world.runs, 1);
  QVERIFY(world.removed.empty());
  QCOMPARE(world.ranges_done, 1);
  QCOMPARE(w.Caption(), Utf8("开始"));
  QVERIFY(!w.window.IsRunning());
}

void StartStopTest::aboutDuringARunWaitsAndTheRunGoesOn() {
  FakeWorld world;
  world.ranges = 4;
  Window w(world);
  std::vector<SeenBox> seen;
  world.after_range = [&](int done) {
    if (done == 2) {
      // The click is handled at the next range's event processing. The run stands still inside it
      // until the box is closed, then goes on to the fourth range.
      QueueClick(Find<QPushButton>(w.window, "About"));
      CloseNextMessageBox(seen);
      // The click reaches the window once the tick has moved on, at the next range.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  w.Press();
  QCOMPARE(static_cast<int>(seen.size()), 1);
  QCOMPARE(seen[0].title, QStringLiteral("Velmora"));
  QCOMPARE(seen[0].icon, QMessageBox::Information);
  QCOMPARE(seen[0].text.split('\n').size(), 6);
  QCOMPARE(world.ranges_done, 4);
  QCOMPARE(w.Counter(), QStringLiteral("4 / 4"));
}

void StartStopTest::closingDuringARunStopsThenCloses() {
  FakeWorld world;
  world.ranges = 345;
  Window w(world);
  // Starts as true so that the test also fails if the first range is never reached.
  bool closed_during_run = true;
  world.after_range = [&](int done) {
    if (done == 1) closed_during_run = !w.window.isVisible();
  };
  // Queued, so the request reaches the window during the run. The window must still be visible
  // after range 1 and closed once the press returns.
  QMetaObject::invokeMethod(&w.window, &QWidget::close, Qt::QueuedConnection);
  w.Press();
  QVERIFY2(!closed_during_run, "the window waits for the run");
  QCOMPARE(world.ranges_done, 1);
  QCOMPARE(w.BarText(), Utf8("完成！耗时2.5秒"));
  QVERIFY(!w.window.isVisible());
}

void StartStopTest::closingWhenIdleCloses() {
  FakeWorld world;
  Window w(world);
  QVERIFY(w.window.close());
  QVERIFY(!w.window.isVisible());
  QCOMPARE(world.runs, 0);
}

void StartStopTest::failureBoxIsCriticalWithItsLines() {
  FakeWorld world;
  Window w(world);
  std::vector<SeenBox> seen;
  CloseNextMessageBox(seen);
  // Calls the logic directly, without a run. The text comes with \r\n line ends and is compared
  // below with plain \n, as the box holds it.
  w.window.Logic().ShowFailureMessage("不好意思，出错了！", "one\r\ntwo\r\nthree\r\nfour",
                                      "a cause");
  QCOMPARE(static_cast<int>(seen.size()), 1);
  QCOMPARE(seen[0].title, Utf8("不好意思，出错了！"));
  QCOMPARE(seen[0].icon, QMessageBox::Critical);
  QCOMPARE(seen[0].buttons, 1);
  QCOMPARE(seen[0].text, QStringLiteral("one\ntwo\nthree\nfour"));  // the cause is not shown
}

void StartStopTest::runThatCannotBeginLeavesTheWindowIdle() {
  FakeWorld world;
  WindowServices services = world.Services();
  // Throws before making any call on the host, so the run never restores the controls and the
  // window has to return to idle by itself.
  services.convert_database = [](RunHost&, ReadingState&, PreparedTarget) {
    throw std::runtime_error("the database engine cannot be loaded");
  };
  IPMain window(services);
  window.show();
  // The fake start answers from its flags and opens no file, so a name that need not exist will
  // do, and the target can stay empty.
  Find<QLineEdit>(window, "PathOri")->setText(QStringLiteral("a.dat"));
  std::vector<SeenBox> seen;
  CloseNextMessageBox(seen);
  QTest::mouseClick(Find<QPushButton>(window, "Operation"), Qt::LeftButton);
  QCOMPARE(static_cast<int>(seen.size()), 1);
  QCOMPARE(seen[0].icon, QMessageBox::Critical);
  // Here the exception's own text is shown, unlike the cause passed to ShowFailureMessage, which
  // stays hidden.
  QVERIFY(seen[0].text.contains(QStringLiteral("cannot be loaded")));
  QCOMPARE(Find<QPushButton>(window, "Operation")->text(), Utf8("开始"));
  QVERIFY(Find(window, "PathOri")->isEnabled());
  QVERIFY(!window.IsRunning());
}

QTEST_MAIN(StartStopTest)
#include "start_stop_test.moc"
