// The two file choosers through the dialog wrapper, the About box, and files dropped on the
// path boxes.
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>

#include "app/qt/common_dialog.h"
#include "window_test_util.h"

using namespace velmora::app;
using namespace velmora::app::testing;

namespace {

// Answers each dialog from a list, recording what it was asked to show.
struct ScriptedDialogs {
  // Taken from the front, one per dialog. Once the list is empty a dialog returns a null string,
  // which the window treats as a cancel.
  QStringList answers;
  std::vector<CommonDialog::Request> requests;

  // The returned function keeps a pointer to this object, so the object must stay where it is for
  // as long as the window may open a dialog.
  CommonDialog::Presenter Presenter() {
    return [this](QWidget*, const CommonDialog::Request& request) {
      requests.push_back(request);
      return answers.isEmpty() ? QString() : answers.takeFirst();
    };
  }
};

// Sends the enter event and then the drop straight to the box, whether or not the box accepted the
// enter. sendEvent returns only when the event has been handled, so events on the stack are
// enough, and the caller keeps ownership of data.
void Drop(QWidget* box, QMimeData* data) {
  const QPoint centre = box->rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &enter);
  QDropEvent drop(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &drop);
}

}  // namespace

// QTest runs the private slots as tests; a slot ending in _data supplies the rows for the slot of
// the same name. Tests that need a window build their own, so no box text or dialog setting passes
// from one to another.
class ChoosersTest : public QObject {
  Q_OBJECT

 private slots:
  void sourceChooserSettingsAndResult();
  void targetChooserSettingsAndResult();
  void cancelLeavesTheBoxUnchanged_data();
  void cancelLeavesTheBoxUnchanged();
  void filtersInTheToolkitsForm_data();
  void filtersInTheToolkitsForm();
  void realDialogTakesTheSettings();
  void aboutBoxShowsItsSixLines();
  void droppedFileFillsTheBox();
  void otherDropsChangeNothing();
};

void ChoosersTest::sourceChooserSettingsAndResult() {
  FakeWorld world;
  IPMain window(world.Services());
  ScriptedDialogs dialogs;
  // The space and the non-ASCII character check that a chosen path reaches the box unaltered.
  dialogs.answers = {QStringLiteral("/tmp/a b/源.dat"), QStringLiteral("/tmp/second.dat")};
  window.Dialog().SetPresenter(dialogs.Presenter());
  auto* box = Find<QLineEdit>(window, "PathOri");
  // Gives the first dialog a text it could wrongly pick up as its file name; the second click does
  // the same with a previous choice.
  box->setText(QStringLiteral("typed by hand"));
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag1"), Qt::LeftButton);
  QCOMPARE(box->text(), QStringLiteral("/tmp/a b/源.dat"));
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag1"), Qt::LeftButton);
  QCOMPARE(box->text(), QStringLiteral("/tmp/second.dat"));
  QCOMPARE(Find<QLineEdit>(window, "PathTarget")->text(), QString());

  // Checked before the loop, which would pass without comparing anything if no dialog had been
  // recorded.
  QCOMPARE(static_cast<int>(dialogs.requests.size()), 2);
  for (const CommonDialog::Request& request : dialogs.requests) {
    QCOMPARE(request.kind, CommonDialog::Kind::kOpen);
    QCOMPARE(request.title, Utf8("请选择IP数据库"));
    QCOMPARE(request.default_suffix, QStringLiteral("dat"));
    QCOMPARE(request.name_filters,
             QStringList({Utf8("IP数据库(*.dat) (*.dat)"), Utf8("所有文件(*.*) (*)")}));
    // Never the previous choice nor the box's text.
    QCOMPARE(request.file_name, QString());
  }
}

void ChoosersTest::targetChooserSettingsAndResult() {
  FakeWorld world;
  IPMain window(world.Services());
  ScriptedDialogs dialogs;
  dialogs.answers = {QStringLiteral("/tmp/out.mdb")};
  window.Dialog().SetPresenter(dialogs.Presenter());
  // The source chooser first: none of its settings carries over.
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag1"), Qt::LeftButton);
  // The source chooser has used up the only answer, so the list is filled again for the target
  // chooser.
  dialogs.answers = {QStringLiteral("/tmp/out.mdb")};
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag2"), Qt::LeftButton);
  QCOMPARE(Find<QLineEdit>(window, "PathTarget")->text(), QStringLiteral("/tmp/out.mdb"));
  // The last request is the target chooser's. The reference stays valid because no further dialog
  // is opened that could make the vector grow.
  const CommonDialog::Request& request = dialogs.requests.back();
  QCOMPARE(request.kind, CommonDialog::Kind::kSave);
  QCOMPARE(request.title, Utf8("请指定需要保存到的路径与文件名"));
  QCOMPARE(request.default_suffix, QStringLiteral("mdb"));
  QCOMPARE(request.name_filters, QStringList({Utf8("Access数据库(*.mdb) (*.mdb)")}));
  QCOMPARE(request.file_name, QString());
}

void ChoosersTest::cancelLeavesTheBoxUnchanged_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("box");
  QTest::newRow("source") << "OpenDiag1"
                          << "PathOri";
  QTest::newRow("target") << "OpenDiag2"
                          << "PathTarget";
}

void ChoosersTest::cancelLeavesTheBoxUnchanged() {
  QFETCH(QString, button);
  QFETCH(QString, box);
  FakeWorld world;
  IPMain window(world.Services());
  ScriptedDialogs dialogs;  // no answers: every dialog is cancelled
  window.Dialog().SetPresenter(dialogs.Presenter());
  auto* path = Find<QLineEdit>(window, box.toLatin1().constData());
  // An empty box must not be filled and a typed path must not be cleared.
  for (const QString& before : {QString(), QStringLiteral("/typed/by hand.dat")}) {
    path->setText(before);
    QTest::mouseClick(Find<QPushButton>(window, button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(path->text(), before);
  }
  // One request per click shows that the dialogs really opened, so the unchanged text is not just
  // the result of a dead button.
  QCOMPARE(static_cast<int>(dialogs.requests.size()), 2);
}

void ChoosersTest::filtersInTheToolkitsForm_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("expected");
  // The input alternates description and pattern, separated by bars. Each pair becomes one entry
  // with the pattern in brackets after the description, and the pattern *.* becomes a plain *,
  // which also matches names without a dot.
  QTest::newRow("two types") << Utf8("IP数据库(*.dat)|*.dat|所有文件(*.*)|*.*")
                             << QStringList(
                                    {Utf8("IP数据库(*.dat) (*.dat)"), Utf8("所有文件(*.*) (*)")});
  // Semicolons between patterns become the spaces that Qt expects: *.png;*.jpg turns into *.png
  // *.jpg.
  QTest::newRow("several patterns")
      << "Pictures|*.png;*.jpg" << QStringList({"Pictures (*.png *.jpg)"});
  // A description with no pattern after it makes no entry at all, rather than one with empty
  // brackets.
  QTest::newRow("description without pattern") << "Lonely" << QStringList();
  QTest::newRow("empty") << "" << QStringList();
}

void ChoosersTest::filtersInTheToolkitsForm() {
  QFETCH(QString, filter);
  QFETCH(QStringList, expected);
  QCOMPARE(CommonDialog::ToNameFilters(filter), expected);
}

// Sets no presenter, so the clicks open a real QFileDialog, which is inspected and answered while
// it is up.
void ChoosersTest::realDialogTakesTheSettings() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString existing = dir.filePath(QStringLiteral("源.dat"));
  QFile file(existing);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();

  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  struct Seen {
    QString title;
    QString suffix;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString folder;
  } seen;
  // Answers the next file dialog from inside its own loop, once it is up.
  const auto answer = [&seen](const QString& choice) {
    WhenModalShown<QFileDialog>([&seen, choice](QFileDialog* dialog) {
      seen = {dialog->windowTitle(), dialog->defaultSuffix(), dialog->nameFilters(),
              dialog->acceptMode(), dialog->directory().absolutePath()};
      if (choice.isEmpty()) {
        dialog->reject();
      } else {
        // As a user would: the folder, then the name typed into the name box.
        dialog->setDirectory(QFileInfo(choice).path());
        // This is the object name of the name box in Qt's own widget dialog.
        auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name_box != nullptr) name_box->setText(QFileInfo(choice).fileName());
        // QFileDialog declares accept as protected, so it is called through the public slot of
        // QDialog. The call is virtual and still runs the file dialog's own handling, including
        // the default suffix.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
  };
  auto* source = Find<QLineEdit>(window, "PathOri");
  answer(existing);
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag1"), Qt::LeftButton);
  QCOMPARE(source->text(), QDir::toNativeSeparators(existing));
  QCOMPARE(seen.title, Utf8("请选择IP数据库"));
  QCOMPARE(seen.suffix, QStringLiteral("dat"));
  QCOMPARE(seen.filters.size(), 2);
  QCOMPARE(seen.mode, QFileDialog::AcceptOpen);

  // An empty choice makes the helper reject the dialog, so the path from the first round must
  // remain in the box.
  answer(QString());
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag1"), Qt::LeftButton);
  QCOMPARE(source->text(), QDir::toNativeSeparators(existing));
  // It opened where the path in its box lies.
  QCOMPARE(seen.folder, QDir(dir.path()).absolutePath());

  // A name typed without extension gets the default one.
  auto* target = Find<QLineEdit>(window, "PathTarget");
  answer(dir.filePath(QStringLiteral("out")));
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag2"), Qt::LeftButton);
  QCOMPARE(target->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("out.mdb"))));
  QCOMPARE(seen.mode, QFileDialog::AcceptSave);
  QCOMPARE(seen.title, Utf8("请指定需要保存到的路径与文件名"));
}

void ChoosersTest::aboutBoxShowsItsSixLines() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  std::vector<SeenBox> seen;
  // Armed before the click, which blocks while the message box is open.
  CloseNextMessageBox(seen);
  QTest::mouseClick(Find<QPushButton>(window, "About"), Qt::LeftButton);
  QCOMPARE(static_cast<int>(seen.size()), 1);
  QCOMPARE(seen[0].title, QStringLiteral("Velmora"));
  QCOMPARE(seen[0].icon, QMessageBox::Information);
  QCOMPARE(seen[0].buttons, 1);
  const QStringList lines = {
      Utf8("Velmora小工具"),
      QString(),
      Utf8("开 发 者：Quorvex工程项目开发团队"),
      Utf8("项 目 号：4729k13d"),
      QString::fromUtf16(u"主\u3000\u3000页\uFF1AQuorvel"),
      QString::fromUtf16(u"\u3000\u3000\u3000\u3000\u3000http://www.quorvel.com"),
  };
  QCOMPARE(seen[0].text.split('\n'), lines);
  QVERIFY(!seen[0].text.contains('\r'));
}

void ChoosersTest::droppedFileFillsTheBox() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  for (const char* name : {"PathOri", "PathTarget"}) {
    auto* box = Find<QLineEdit>(window, name);
    box->setText(QStringLiteral("typed"));
    QMimeData data;
    // The box must show the plain local path, not the URL with its space and non-ASCII character
    // percent-encoded, and must replace the old text rather than add to it.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/dropped 源.dat"))});
    Drop(box, &data);
    QCOMPARE(box->text(), QStringLiteral("/tmp/dropped 源.dat"));
  }
}

// Only a drop of exactly one local file counts. Two local files and one remote address are tried
// in turn, and the single check at the end covers both.
void ChoosersTest::otherDropsChangeNothing() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  auto* box = Find<QLineEdit>(window, "PathOri");
  box->setText(QStringLiteral("typed"));
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile("/tmp/a.dat"), QUrl::fromLocalFile("/tmp/b.dat")});
  Drop(box, &two);
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("http://example.com/a.dat"))});
  Drop(box, &remote);
  QCOMPARE(box->text(), QStringLiteral("typed"));
}

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included below.
QTEST_MAIN(ChoosersTest)
#include "choosers_test.moc"
