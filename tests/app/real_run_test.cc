// The window with the real run and file services: a whole conversion from a click, stops by
// a nested press and by closing, the silent refusals on real files, an old target removed
// and a held one kept, and a run that fails.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QLineEdit>
#include <QTemporaryDir>

#include "app/qt/bar_fill.h"
#include "app/qt/painted_label.h"
#include "convert/convert_database.h"
#include "jet/ado.h"
#include "jet/lock_file.h"
#include "target/prepare_target.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/source_builder.h"
#include "window_test_util.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::app::testing;
namespace fs = std::filesystem;

namespace {

// A source of count ranges, each with both texts set so that no blank is filled.
std::string SmallSource(int count) {
  // Needs a count of at most 256: entry i is placed at i × 0x01000000, and i = 256 would wrap to 0
  // in 32 bits.
  velmora::test::SourceBuilder builder;
  for (int i = 0; i < count; ++i) {
    // The record joins two texts, of which the first is the one wholeRunFromAClick expects in
    // column 4 of a row.
    const std::uint32_t record =
        builder.Record(velmora::test::Text(u"中国") + velmora::test::Text(u"电信"));
    // Entry 2, for example, gets 0x02000000, which is the address 2.0.0.0.
    builder.Entry(static_cast<std::uint32_t>(i) * 0x01000000u, record);
  }
  return builder.Build();
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened reads as an
// empty string, so a file that was wrongly removed differs from the non-empty content the tests
// expect.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary folder with a source of the given number of ranges, and a shown window with both
// paths filled in. The target is only named, not created. Passing other services lets a test
// replace the run while the start stays the real one.
struct Scene {
  explicit Scene(int ranges, WindowServices services = DefaultServices())
      : window(std::move(services)) {
    source = dir.filePath(QStringLiteral("源 ip.dat")).toStdString();
    target = dir.filePath(QStringLiteral("目标.mdb")).toStdString();
    velmora::test::WriteBytes(source, SmallSource(ranges));
    Find<QLineEdit>(window, "PathOri")->setText(QString::fromStdString(source));
    Find<QLineEdit>(window, "PathTarget")->setText(QString::fromStdString(target));
    // The closing test checks that the window is no longer visible, which would prove nothing had
    // it not been shown.
    window.show();
  }
  QPushButton* Operation() { return Find<QPushButton>(window, "Operation"); }
  void Press() { QTest::mouseClick(Operation(), Qt::LeftButton); }
  QString Counter() { return Find<PaintedLabel>(window, "BarState")->text(); }
  QString BarText() { return Find<PaintedLabel>(window, "BarText")->text(); }
  // Reads the target back with mdbtools instead of the code that wrote it. Call it once the press
  // has returned, when the run has finished with the file.
  std::vector<velmora::testing::OracleRow> Rows() {
    return velmora::testing::ReadWithMdbtools(target, "IPTABLE").rows;
  }

  // Declared before the window so that it is destroyed after it: the folder must outlive the
  // window that works on the files in it.
  QTemporaryDir dir;
  std::string source;
  std::string target;
  IPMain window;
};

// The seconds differ from run to run, so only the fixed text around the number is tested;
// "完成！耗时2.5秒" passes.
bool IsCompletionText(const QString& text) {
  return text.startsWith(Utf8("完成！耗时")) && text.endsWith(Utf8("秒"));
}

}  // namespace

// Press() delivers its click synchronously and the conversion runs inside it, so the lines after a
// press see the finished result. Whatever has to happen during a run is therefore queued or armed
// before the press. Each test makes its own Scene, and a slot ending in _data supplies the rows
// for the slot of the same name without it.
class RealRunTest : public QObject {
  Q_OBJECT

 private slots:
  void wholeRunFromAClick();
  void nestedPressStopsWithOneCommittedRow();
  void doublePressRunsOnce();
  void closingDuringTheRunCommitsAndCloses();
  void missingSourceTouchesNothing_data();
  void missingSourceTouchesNothing();
  void refusedTargetTouchesNothing_data();
  void refusedTargetTouchesNothing();
  void readOnlyOldTargetAndItsLockFileAreRemoved();
  void heldTargetIsKept();
  void failedRunShowsTheBoxThenTheTime();
};

void RealRunTest::wholeRunFromAClick() {
  Scene scene(3);
  scene.Press();
  QCOMPARE(scene.Operation()->text(), Utf8("开始"));
  QCOMPARE(scene.Counter(), QStringLiteral("3 / 3"));
  // QCOMPARE is fuzzy for floats; == demands the exact full width, 3 × 250 / 3 = 250.
  QVERIFY(Find<BarFill>(scene.window, "BarFore")->Width() == 250.0f);
  QVERIFY2(IsCompletionText(scene.BarText()), qPrintable(scene.BarText()));
  QVERIFY(Find(scene.window, "PathOri")->isEnabled());
  const auto rows = scene.Rows();
  QCOMPARE(rows.size(), size_t{3});
  // Column 1 holds a range's first address in dotted form and column 2 its last address as a
  // number. The last of the three ranges must reach 4294967295, which is 2^32 - 1.
  QCOMPARE(rows[0][1], std::string("0.0.0.0"));
  QCOMPARE(rows[2][2], std::string("4294967295"));
  QCOMPARE(rows[1][4], std::string("中国"));
  // By the time the press returns the run must have let go of the database, leaving neither a lock
  // file nor a hold on it.
  QVERIFY(!fs::exists(jet::LockFilePath(scene.target)));
  QVERIFY(!jet::IsDatabaseHeld(scene.target));
}

void RealRunTest::nestedPressStopsWithOneCommittedRow() {
  Scene scene(50);
  // The click waits in the event queue until the run processes events at its first range, where it
  // finds the stop caption. Queued after the press, it would come too late and all 50 ranges would
  // be converted.
  QueueClick(scene.Operation());
  scene.Press();
  QCOMPARE(scene.Counter(), QStringLiteral("1 / 50"));
  QVERIFY(IsCompletionText(scene.BarText()));
  const auto rows = scene.Rows();
  QCOMPARE(rows.size(), size_t{1});
  QCOMPARE(rows[0][2], std::string("4294967295"));
  QCOMPARE(rows[0][3], std::string("255.255.255.255"));
}

void RealRunTest::doublePressRunsOnce() {
  int runs = 0;
  WindowServices services = DefaultServices();
  // Counts the calls and then hands everything on to the real run, so the rows in the target can
  // be checked as well.
  services.convert_database = [&runs](RunHost& host, ReadingState& state, PreparedTarget prepared) {
    ++runs;
    ConvertDatabase(host, state, std::move(prepared));
  };
  Scene scene(50, services);
  // The first queued click stops the run. The second finds the start caption again while that run
  // is still on the call stack, and must not begin another.
  QueueClick(scene.Operation());
  QueueClick(scene.Operation());
  scene.Press();
  QCOMPARE(runs, 1);
  QCOMPARE(scene.Rows().size(), size_t{1});
  QCOMPARE(scene.Operation()->text(), Utf8("开始"));
}

void RealRunTest::closingDuringTheRunCommitsAndCloses() {
  Scene scene(50);
  // Queued, so that the close request arrives inside the run and not before it.
  QMetaObject::invokeMethod(&scene.window, &QWidget::close, Qt::QueuedConnection);
  scene.Press();
  QVERIFY(!scene.window.isVisible());
  // Closing only hides the window, which the Scene owns, so its labels can still be read.
  QCOMPARE(scene.Counter(), QStringLiteral("1 / 50"));
  QCOMPARE(scene.Rows().size(), size_t{1});
  QVERIFY(!fs::exists(jet::LockFilePath(scene.target)));
  QVERIFY(!jet::IsDatabaseHeld(scene.target));
}

void RealRunTest::missingSourceTouchesNothing_data() {
  // The rows are made before any Scene exists, so "{dir}" stands for a folder whose path is known
  // only in the test itself.
  QTest::addColumn<QString>("source");
  QTest::newRow("empty") << "";
  QTest::newRow("folder") << "{dir}";
  QTest::newRow("no such file") << "{dir}/nothing.dat";
  QTest::newRow("hidden") << "{dir}/.hidden.dat";
  // The folder does hold .dat files, so this row also shows that a pattern is not expanded to a
  // matching file.
  QTest::newRow("wildcard") << "{dir}/*.dat";
}

void RealRunTest::missingSourceTouchesNothing() {
  QFETCH(QString, source);
  int runs = 0;
  WindowServices services = DefaultServices();
  services.convert_database = [&runs](RunHost&, ReadingState&, PreparedTarget) { ++runs; };
  Scene scene(3, services);
  // The hidden file has the content of a good source, so its refusal cannot be put down to what is
  // in it.
  velmora::test::WriteBytes(scene.dir.filePath(QStringLiteral(".hidden.dat")).toStdString(),
                            SmallSource(3));
  // An old target and its lock file are put in place to show that the source is tested before
  // anything is removed.
  velmora::test::WriteBytes(scene.target, "an old target");
  velmora::test::WriteBytes(jet::LockFilePath(scene.target), "its lock file");
  source.replace(QStringLiteral("{dir}"), scene.dir.path());
  Find<QLineEdit>(scene.window, "PathOri")->setText(source);
  scene.Press();
  QCOMPARE(runs, 0);
  QCOMPARE(ReadAll(scene.target), std::string("an old target"));
  QCOMPARE(ReadAll(jet::LockFilePath(scene.target)), std::string("its lock file"));
  QCOMPARE(scene.Operation()->text(), Utf8("开始"));
}

// A target that names the source, its own lock file, a FIFO or a link: the start does
// nothing, says nothing, and every file stays as it was.
void RealRunTest::refusedTargetTouchesNothing_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("the source") << "{source}";
  // The same file under another spelling, which a plain comparison of the two strings would miss.
  QTest::newRow("the source, spelled otherwise") << "{dir}/./源 ip.dat";
  QTest::newRow("its own lock file") << "{dir}/out.ldb";
  QTest::newRow("a FIFO") << "{dir}/pipe.mdb";
  QTest::newRow("a link") << "{dir}/link.mdb";
}

void RealRunTest::refusedTargetTouchesNothing() {
  QFETCH(QString, target);
  int runs = 0;
  WindowServices services = DefaultServices();
  services.convert_database = [&runs](RunHost& host, ReadingState& state, PreparedTarget prepared) {
    ++runs;
    ConvertDatabase(host, state, std::move(prepared));
  };
  Scene scene(3, services);
  const std::string dir = scene.dir.path().toStdString();
  // Opening a FIFO to read normally blocks until a writer appears, so a start that tried to read
  // this target would hang.
  QCOMPARE(::mkfifo((dir + "/pipe.mdb").c_str(), 0600), 0);
  // The link leads to the source, so writing through it would destroy the source; its bytes are
  // compared after the press.
  fs::create_symlink(scene.source, dir + "/link.mdb");
  const std::string source_before = ReadAll(scene.source);
  target.replace(QStringLiteral("{source}"), QString::fromStdString(scene.source));
  target.replace(QStringLiteral("{dir}"), scene.dir.path());
  Find<QLineEdit>(scene.window, "PathTarget")->setText(target);
  scene.Press();  // a box shown here would never be closed
  QCOMPARE(runs, 0);
  QCOMPARE(ReadAll(scene.source), source_before);
  QVERIFY(fs::is_fifo(dir + "/pipe.mdb"));
  QVERIFY(fs::is_symlink(dir + "/link.mdb"));
  QVERIFY(!fs::exists(dir + "/out.ldb"));
  QVERIFY(!fs::exists(dir + "/源 ip.ldb"));
  QCOMPARE(scene.Operation()->text(), Utf8("开始"));
  QVERIFY(Find(scene.window, "PathTarget")->isEnabled());
  QCOMPARE(scene.BarText(), QString());
}

void RealRunTest::readOnlyOldTargetAndItsLockFileAreRemoved() {
  bool old_files_gone_at_start = false;
  std::string target;
  // A lock record under another computer's name plays the part of a lock file left behind.
  const jet::Bytes record = jet::LockRecord("another computer");
  const std::string stale(record.begin(), record.end());
  WindowServices services = DefaultServices();
  services.convert_database = [&](RunHost& host, ReadingState& state, PreparedTarget prepared) {
    // The start holds the lock file from before it removed the old target: it is there, with
    // this computer's record in place of the stale one.
    old_files_gone_at_start = !fs::exists(target) && ReadAll(jet::LockFilePath(target)) != stale;
    // Must follow the check above, since the conversion creates a new file at the target's path.
    ConvertDatabase(host, state, std::move(prepared));
  };
  Scene scene(3, services);
  // The lambda holds target by reference and reads it only during the press, so it is enough to
  // set it here.
  target = scene.target;
  velmora::test::WriteBytes(scene.target, "an old target");
  velmora::test::WriteBytes(jet::LockFilePath(scene.target), stale);
  // On POSIX, removing a file depends on the permissions of its folder, so a read-only target can
  // still be replaced.
  QCOMPARE(::chmod(scene.target.c_str(), 0444), 0);
  QCOMPARE(::chmod(jet::LockFilePath(scene.target).c_str(), 0444), 0);
  scene.Press();
  QVERIFY(old_files_gone_at_start);
  QCOMPARE(scene.Rows().size(), size_t{3});
}

void RealRunTest::heldTargetIsKept() {
  int runs = 0;
  WindowServices services = DefaultServices();
  services.convert_database = [&runs](RunHost&, ReadingState&, PreparedTarget) { ++runs; };
  Scene scene(3, services);
  // A copy of the template is a real database that a connection can open, unlike the plain text
  // used as an old target elsewhere.
  fs::copy_file(TemplatePath(), scene.target);
  const std::string before = ReadAll(scene.target);
  {
    // Stays open to the end of this block, so the press meets a database in use.
    jet::Connection holder;  // another program's connection
    holder.Open(jet::BuildConnectionString(scene.target));
    scene.Press();
    QCOMPARE(runs, 0);
    QVERIFY(fs::exists(scene.target));
    QVERIFY(fs::exists(jet::LockFilePath(scene.target)));
    QCOMPARE(scene.Operation()->text(), Utf8("开始"));
  }
  QCOMPARE(ReadAll(scene.target), before);
}

void RealRunTest::failedRunShowsTheBoxThenTheTime() {
  Scene scene(3);
  // The source is good and only the target's folder is missing, so the start goes through and the
  // failure comes from the run.
  const QString nowhere = scene.dir.filePath(QStringLiteral("no folder/x.mdb"));
  Find<QLineEdit>(scene.window, "PathTarget")->setText(nowhere);
  std::vector<SeenBox> seen;
  // Armed before the press: the box is modal and keeps the press from returning until it is
  // closed.
  CloseNextMessageBox(seen);
  scene.Press();
  QCOMPARE(static_cast<int>(seen.size()), 1);
  QCOMPARE(seen[0].title, Utf8("不好意思，出错了！"));
  QCOMPARE(seen[0].icon, QMessageBox::Critical);
  QCOMPARE(seen[0].text.split('\n').size(), 4);
  QVERIFY(IsCompletionText(scene.BarText()));
  QCOMPARE(scene.Counter(), QString());  // no range was reached
  QCOMPARE(scene.Operation()->text(), Utf8("开始"));
  QVERIFY(Find(scene.window, "PathTarget")->isEnabled());
}

QTEST_MAIN(RealRunTest)
#include "real_run_test.moc"
