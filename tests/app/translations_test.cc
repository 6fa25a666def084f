// The toolkit's own texts in the window's language: the buttons of the message boxes and of
// the file dialogs read Chinese, under an English locale too.
#include <QDialogButtonBox>
#include <QFileDialog>

#include "app/qt/toolkit_translations.h"
#include "window_test_util.h"

using namespace velmora::app;
using namespace velmora::app::testing;

// Clicks the window's own buttons and reads the captions of the box or dialog that opens, while it
// is still up. The translations are installed once on the application by initTestCase, which
// QtTest runs first and on which both other tests depend. Each helper that reads and closes a
// dialog has to be armed before the click, because the click does not return until the dialog is
// gone.
class TranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void messageBoxOkReadsChinese();
  void fileDialogButtonsReadChinese();
};

void TranslationsTest::initTestCase() {
  // Under a Chinese system locale the texts might be Chinese without the installation. QtTest runs
  // none of the tests if this fails.
  QVERIFY(!QLocale::system().name().startsWith(QStringLiteral("zh")));
  QVERIFY(InstallToolkitTranslations(*QCoreApplication::instance()));
}

void TranslationsTest::messageBoxOkReadsChinese() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  std::vector<SeenBox> seen;
  CloseNextMessageBox(seen);
  QTest::mouseClick(Find<QPushButton>(window, "About"), Qt::LeftButton);
  QCOMPARE(static_cast<int>(seen.size()), 1);
  QCOMPARE(seen[0].ok_text, Utf8("确定"));
}

void TranslationsTest::fileDialogButtonsReadChinese() {
  FakeWorld world;
  IPMain window(world.Services());
  window.show();
  struct Seen {
    QString accept;
    QString reject;
  };
  std::vector<Seen> seen;
  // Notes the buttons of the next file dialog once it is up, and cancels it.
  const auto cancel = [&] {
    WhenModalShown<QFileDialog>([&seen](QFileDialog* dialog) {
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      QPushButton* accept = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
      // The source chooser has an Open button and the target chooser a Save button, so one helper
      // serves both.
      if (accept == nullptr && buttons != nullptr) accept = buttons->button(QDialogButtonBox::Save);
      QPushButton* reject =
          buttons != nullptr ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
      // A button that is not found gives an empty text, which fails the checks below instead of
      // crashing here.
      seen.push_back({accept != nullptr ? accept->text() : QString(),
                      reject != nullptr ? reject->text() : QString()});
      dialog->reject();
    });
  };
  cancel();
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag1"), Qt::LeftButton);
  // Armed anew, as each call serves a single dialog.
  cancel();
  QTest::mouseClick(Find<QPushButton>(window, "OpenDiag2"), Qt::LeftButton);
  QCOMPARE(static_cast<int>(seen.size()), 2);
  QVERIFY2(seen[0].accept.contains(Utf8("打开")), qPrintable(seen[0].accept));
  QVERIFY2(seen[1].accept.contains(Utf8("保存")), qPrintable(seen[1].accept));
  for (const Seen& dialog : seen)
    QVERIFY2(dialog.reject.contains(Utf8("取消")), qPrintable(dialog.reject));
}

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
