// velmora.exe end to end under wine, used as a person uses it: the paths typed or pasted into
// the boxes, "开始" pressed by keyboard or by mouse, a double click on it, a Stop and a close in
// the middle of a large run, a bad source, the About box, the file dialogs, and the window's look
// on the screen. The rows of every target are those velmora-dump reads from the source, as mdbtools
// and mdb-reader read them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/texts.h"
#include "app/win32/control_ids.h"
#include "convert/convert_database.h"
#include "platform/files.h"
#include "tests/app_win32/window_driver.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

using namespace app::win32;
using testing::OracleRow;
using testing::Velmora;
using testing::WaitFor;
namespace person = testing::person;

constexpr char kTable[] = "IPTABLE";
constexpr int kCurrencySample = 1000;  // mdb-reader decodes currency slowly
// Large enough that a run takes a good while; a Stop is pressed early in it.
constexpr int kLargeRanges = 600000;
constexpr char kTopAddress[] = "4294967295";
constexpr char kTopAddressText[] = "255.255.255.255";

std::string Tool(const std::string& name) {
  return platform::ProgramFolder() + platform::PathSeparator() + name;
}

std::string LockFile(const std::string& target) {
  return target.substr(0, target.size() - 3) + "ldb";
}

// The counter "done / total" as BarState shows it; {-1, -1} when it shows something else.
std::pair<long, long> Counter(const std::string& text) {
  const std::size_t slash = text.find(" / ");
  if (slash == std::string::npos) return {-1, -1};
  return {std::atol(text.substr(0, slash).c_str()), std::atol(text.substr(slash + 3).c_str())};
}

// The rows of a run stopped after its first count ranges: the last of them ends at the top.
std::vector<OracleRow> RowsOfStoppedRun(std::vector<OracleRow> rows, std::size_t count) {
  rows.resize(count);
  if (!rows.empty()) {
    rows.back()[2] = kTopAddress;
    rows.back()[3] = kTopAddressText;
  }
  return rows;
}

// The pixels of a window on the screen that meet a test.
int CountPixels(const testing::Screenshot& shot, HWND window,
                const std::function<bool(const testing::Rgb&)>& test) {
  RECT rect{};
  GetWindowRect(window, &rect);
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) count += test(shot.At(POINT{x, y})) ? 1 : 0;
  }
  return count;
}

bool Reddish(const testing::Rgb& pixel) {
  return pixel.red > 160 && pixel.green < 90 && pixel.blue < 90;
}

bool Bluish(const testing::Rgb& pixel) {
  return pixel.blue > 160 && pixel.red < 110 && pixel.green < 170;
}

class WindowEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::Display().empty())
        << "no X display: scripts/test-windows.sh starts the X server these tests need";
  }

  std::string Generate(const std::string& name, int ranges, int seed) {
    const std::string path = folder_.File(name);
    const testing::ProcessResult made =
        testing::RunProcess({Tool("velmora-gensource"), "--ranges", std::to_string(ranges),
                             "--seed", std::to_string(seed), path});
    EXPECT_EQ(made.exit_code, 0) << "velmora-gensource: " << made.err;
    return path;
  }

  // The window is brought to the front, with the focus in PathOri as the program starts.
  static void Begin(Velmora& app) {
    ASSERT_NE(app.Window(), nullptr);
    person::FocusWindow(app.Window());
    ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kPathOriId); }))
        << "the focus is not in PathOri";
  }

  // Types a path of ASCII characters, pastes any other.
  static void EnterPath(Velmora& app, int box, const std::string& path) {
    const bool ascii = std::all_of(path.begin(), path.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      person::Type(path);
    } else {
      person::Paste(path);
    }
    ASSERT_TRUE(WaitFor([&] { return app.TextOf(box) == path; }))
        << "the box shows " << app.TextOf(box) << " instead of " << path;
  }

  // Enters both paths, Tab between them, and Tabs on to Operation, checking the focus order.
  static void EnterPathsAndTabToOperation(Velmora& app, const std::string& source,
                                          const std::string& target) {
    ASSERT_NO_FATAL_FAILURE(EnterPath(app, kPathOriId, source));
    person::Press({"Tab"});
    ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kPathTargetId); }));
    ASSERT_NO_FATAL_FAILURE(EnterPath(app, kPathTargetId, target));
    for (const int next : {kOpenDiag1Id, kOpenDiag2Id, kOperationId}) {
      person::Press({"Tab"});
      ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(next); }))
          << "Tab did not lead to control " << next;
    }
  }

  // The run has ended: Operation reads "开始" and BarText the completion text.
  static bool WaitForIdle(Velmora& app) {
    return WaitFor([&] {
      return app.TextOf(kOperationId) == kStartCaption &&
             app.TextOf(kBarTextId).rfind(kCompletionPrefix, 0) == 0;
    });
  }

  static void WaitForProgress(Velmora& app) {
    ASSERT_TRUE(WaitFor([&] { return Counter(app.TextOf(kBarStateId)).first >= 1; }))
        << "the counter did not move: " << app.TextOf(kBarStateId);
  }

  // The progress display after a run, on the screen: the fill done / total of the bar's 250
  // pixels over the silver, the completion text over both in maroon, and the counter in the
  // disabled look rather than in its light orange.
  static void ExpectBarOnScreen(Velmora& app, long done, long total) {
    const testing::Screenshot shot;
    ASSERT_TRUE(shot.Valid());
    const auto at = [&](int x, int y) { return shot.At(app.ClientPoint(x, y)); };
    const testing::Rgb orange{255, 192, 128};
    const testing::Rgb silver{192, 192, 192};
    const testing::Rgb maroon{128, 0, 0};
    const long fill = std::lround(static_cast<float>(done) * 250.0f / static_cast<float>(total));
    // The bottom row of the bar, below the text.
    for (int x = 5; x < 255; ++x) {
      EXPECT_EQ(at(x, 94), x - 5 < fill ? orange : silver) << "the bar at " << x;
    }
    int text_over_fill = 0;
    int text_over_silver = 0;
    for (int y = 80; y < 95; ++y) {
      for (int x = 5; x < 255; ++x) {
        if (!(at(x, y) == maroon)) continue;
        (x - 5 < fill ? text_over_fill : text_over_silver) += 1;
      }
    }
    EXPECT_GT(text_over_fill + text_over_silver, 100) << "no completion text over the bar";
    if (fill >= 200) {
      EXPECT_GT(text_over_fill, 100) << "the text is not over the fill";
    }
    if (fill <= 50) {
      EXPECT_GT(text_over_silver, 100) << "the text is not over the bar";
    }
    const HWND counter = app.Control(kBarStateId);
    EXPECT_EQ(CountPixels(shot, counter, [&](const testing::Rgb& p) { return p == orange; }), 0)
        << "the counter does not show the disabled look";
    const COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
    const testing::Rgb grey{GetRValue(shadow), GetGValue(shadow), GetBValue(shadow)};
    EXPECT_GT(CountPixels(shot, counter, [&](const testing::Rgb& p) { return p == grey; }), 30)
        << "the counter does not show the disabled look";
  }

  // A large run started from the keyboard and, once the counter moves, About opened from the
  // keyboard in the middle of it, while the run waits.
  static void StartLargeRunAndOpenAbout(Velmora& app, const std::string& source,
                                        const std::string& target) {
    ASSERT_NO_FATAL_FAILURE(Begin(app));
    ASSERT_NO_FATAL_FAILURE(EnterPathsAndTabToOperation(app, source, target));
    person::Press({"Return"});
    ASSERT_NO_FATAL_FAILURE(WaitForProgress(app));
    person::Press({"Tab", "Return"});
    ASSERT_NE(app.WaitForDialog(app::kAboutTitle), nullptr) << "About did not open";
    ASSERT_EQ(app.TextOf(kOperationId), kStopCaption) << "the run ended before About opened";
  }

  // A run stopped after its first count ranges, as every reader reads its target: those ranges,
  // the last ending at the top, committed, and the lock file gone.
  static void ExpectRowsOfStoppedRun(const std::string& source, const std::string& target,
                                     std::size_t count) {
    EXPECT_FALSE(platform::PassesTargetTest(LockFile(target)));
    testing::ExpectReadersAgreeOnLargeTable(
        target, kTable, RowsOfStoppedRun(testing::DumpRows(source), count), kCurrencySample);
  }

  static void CloseByKeyboard(Velmora& app) {
    person::Press({"alt+F4"});
    ASSERT_TRUE(app.WaitForExit()) << "the program did not end after Alt+F4";
    EXPECT_EQ(app.ExitCode(), 0u);
  }

  testing::TempFolder folder_{"窗口测试"};
};

// Both paths typed key by key.
TEST_F(WindowEndToEndTest, StartedByKeyboardConvertsAsTheDumpReads) {
  testing::TempFolder ascii_folder("velmora-window");
  const std::string source = ascii_folder.File("source.dat");
  ASSERT_EQ(
      testing::RunProcess({Tool("velmora-gensource"), "--ranges", "300", "--seed", "7", source})
          .exit_code,
      0);
  // "qel" in the target's name keeps the filler, which draws random numbers, out.
  const std::string target = ascii_folder.File("qel-target.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  // Enter in a path box presses nothing: the window has no default button. The Tab after it
  // shows when the Enter has been handled.
  person::Press({"Return", "Tab"});
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kPathTargetId); }));
  EXPECT_EQ(app.TextOf(kOperationId), kStartCaption);
  EXPECT_EQ(app.TextOf(kBarTextId), "");
  person::Press({"shift+Tab"});
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kPathOriId); }));
  ASSERT_NO_FATAL_FAILURE(EnterPathsAndTabToOperation(app, source, target));
  person::Press({"Return"});
  ASSERT_TRUE(WaitForIdle(app)) << "the run did not end: " << app.TextOf(kBarStateId);
  EXPECT_EQ(app.TextOf(kBarStateId), "300 / 300");
  ExpectBarOnScreen(app, 300, 300);
  EXPECT_FALSE(platform::PassesTargetTest(LockFile(target)));
  testing::ExpectReadersAgree(target, kTable, testing::DumpRows(source));
  CloseByKeyboard(app);
}

// Both paths in a folder with a Chinese name, pasted.
TEST_F(WindowEndToEndTest, StartedByMouseConvertsAsTheDumpReads) {
  const std::string source = Generate("鼠标源.dat", 200, 8);
  ASSERT_FALSE(HasFailure());
  const std::string target = folder_.File("qel鼠标目标.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  person::Click(app.Centre(kPathTargetId));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kPathTargetId); }));
  ASSERT_NO_FATAL_FAILURE(EnterPath(app, kPathTargetId, target));
  person::Click(app.Centre(kPathOriId));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kPathOriId); }));
  ASSERT_NO_FATAL_FAILURE(EnterPath(app, kPathOriId, source));
  person::Click(app.Centre(kOperationId));
  ASSERT_TRUE(WaitForIdle(app)) << "the run did not end: " << app.TextOf(kBarStateId);
  EXPECT_EQ(app.Focus(), app.Control(kOperationId));
  EXPECT_EQ(app.TextOf(kBarStateId), "200 / 200");
  testing::ExpectReadersAgree(target, kTable, testing::DumpRows(source));
  CloseByKeyboard(app);
}

// The second click of a double click on "开始" reaches the run at its first range, as "停止":
// one row, ending at the top, and no second run.
TEST_F(WindowEndToEndTest, DoubleClickOnStartLeavesOneRow) {
  constexpr int kRanges = 2000;
  const std::string source = Generate("双击源.dat", kRanges, 13);
  ASSERT_FALSE(HasFailure());
  const std::string target = folder_.File("qel双击.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  ASSERT_NO_FATAL_FAILURE(EnterPathsAndTabToOperation(app, source, target));
  person::DoubleClick(app.Centre(kOperationId));
  ASSERT_TRUE(WaitForIdle(app)) << "the run did not end: " << app.TextOf(kBarStateId);
  EXPECT_EQ(app.TextOf(kBarStateId), "1 / " + std::to_string(kRanges));
  ExpectRowsOfStoppedRun(source, target, 1);
  CloseByKeyboard(app);
}

// About is opened in the middle of the run, which waits while the box is up; closing the box
// and pressing Space on "停止" stop the run right there, and the rows written so far stay.
TEST_F(WindowEndToEndTest, StopAfterAboutInTheMiddleOfALargeRunKeepsTheRowsSoFar) {
  const std::string source = Generate("大源.dat", kLargeRanges, 11);
  ASSERT_FALSE(HasFailure());
  const std::string target = folder_.File("qel停止.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(StartLargeRunAndOpenAbout(app, source, target));
  person::Press({"Return", "shift+Tab", "space"});
  ASSERT_TRUE(WaitForIdle(app)) << "the run did not end: " << app.TextOf(kBarStateId);

  const auto [done, total] = Counter(app.TextOf(kBarStateId));
  EXPECT_EQ(total, kLargeRanges);
  ASSERT_GE(done, 1);
  ASSERT_LT(done, total) << "the Stop came only after the run had ended";
  ExpectBarOnScreen(app, done, total);
  RecordProperty("ranges_before_the_stop", static_cast<int>(done));
  ExpectRowsOfStoppedRun(source, target, static_cast<std::size_t>(done));
  CloseByKeyboard(app);
}

TEST_F(WindowEndToEndTest, ClosingDuringALargeRunStopsCommitsAndExits) {
  const std::string source = Generate("关闭源.dat", kLargeRanges, 12);
  ASSERT_FALSE(HasFailure());
  const std::string target = folder_.File("qel关闭.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(StartLargeRunAndOpenAbout(app, source, target));
  person::Press({"Return", "alt+F4"});
  ASSERT_TRUE(app.WaitForExit()) << "the program did not end after Alt+F4 during the run";
  EXPECT_EQ(app.ExitCode(), 0u);

  const std::size_t written = testing::ReadWithMdbtools(target, kTable).rows.size();
  ASSERT_GE(written, 1u);
  ASSERT_LT(written, static_cast<std::size_t>(kLargeRanges))
      << "the close came only after the run had ended";
  RecordProperty("ranges_before_the_close", static_cast<int>(written));
  ExpectRowsOfStoppedRun(source, target, written);
}

TEST_F(WindowEndToEndTest, BadSourceShowsTheFailureBoxAndLeavesNoRows) {
  // A header whose last index entry lies below its first: no range, so the run fails when it
  // finishes the table.
  const std::string source = folder_.File("坏源.dat");
  testing::WriteFile(testing::FsPath(source), test::SourceBuilder().Build());
  const std::string target = folder_.File("qel坏目标.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  ASSERT_NO_FATAL_FAILURE(EnterPath(app, kPathOriId, source));
  person::Click(app.Centre(kPathTargetId));
  ASSERT_NO_FATAL_FAILURE(EnterPath(app, kPathTargetId, target));
  person::Click(app.Centre(kOperationId));

  const HWND box = app.WaitForDialog(kFailureTitle);
  ASSERT_NE(box, nullptr) << "no box titled " << kFailureTitle;
  const testing::MessageBoxContent content = testing::ReadMessageBox(box);
  EXPECT_EQ(content.text, kFailureText);
  EXPECT_EQ(content.buttons, 1);
  ASSERT_NE(content.ok, nullptr);
  ASSERT_NE(content.icon, nullptr);
  {
    const testing::Screenshot shot;
    EXPECT_GT(CountPixels(shot, content.icon, Reddish), 50) << "the icon is not the critical one";
  }
  person::Click(app.Centre(content.ok));
  ASSERT_TRUE(WaitFor([&] { return app.Dialog(kFailureTitle) == nullptr; }));
  ASSERT_TRUE(WaitForIdle(app));
  testing::ExpectReadersAgree(target, kTable, {});
  CloseByKeyboard(app);
}

TEST_F(WindowEndToEndTest, AboutShowsItsTitleAndTextsAndEnterClosesIt) {
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  person::Click(app.Centre(kAboutId));
  const HWND box = app.WaitForDialog(app::kAboutTitle);
  ASSERT_NE(box, nullptr) << "no box titled " << app::kAboutTitle;
  const testing::MessageBoxContent content = testing::ReadMessageBox(box);
  EXPECT_EQ(content.text, app::kAboutText);
  EXPECT_EQ(content.buttons, 1);
  ASSERT_NE(content.icon, nullptr);
  {
    const testing::Screenshot shot;
    EXPECT_GT(CountPixels(shot, content.icon, Bluish), 50) << "the icon is not the information one";
    EXPECT_EQ(CountPixels(shot, content.icon, Reddish), 0) << "the icon is not the information one";
  }
  person::Press({"Return"});
  ASSERT_TRUE(WaitFor([&] { return app.Dialog(app::kAboutTitle) == nullptr; }));
  // Back in the window, the focus is where the click left it.
  EXPECT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kAboutId); }));
  CloseByKeyboard(app);
}

// The choosers: the dialog's title and file types, a cancel that leaves the box as it was,
// a chosen file that replaces a typed path, and the default extension of the target.
TEST_F(WindowEndToEndTest, ChoosersFillTheBoxesAndACancelLeavesThemAsTheyWere) {
  testing::TempFolder ascii_folder("velmora-choosers");
  const std::string source = ascii_folder.File("chosen.dat");
  testing::WriteFile(testing::FsPath(source), "any bytes: the choosers only name files");
  const std::string typed = "C:\\typed\\by-hand.dat";
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  ASSERT_NO_FATAL_FAILURE(EnterPath(app, kPathOriId, typed));

  // The file type box of the system's dialogs (cmb1 of its template).
  constexpr int kFileTypes = 0x470;
  person::Click(app.Centre(kOpenDiag1Id));
  HWND dialog = app.WaitForDialog(app::kSourceDialogTitle);
  ASSERT_NE(dialog, nullptr) << "no dialog titled " << app::kSourceDialogTitle;
  const HWND types = GetDlgItem(dialog, kFileTypes);
  EXPECT_EQ(app.ComboEntries(types),
            (std::vector<std::string>{"IP数据库(*.dat)", "所有文件(*.*)"}));
  EXPECT_EQ(app.ComboSelection(types), 0);
  person::Press({"Escape"});
  ASSERT_TRUE(WaitFor([&] { return app.Dialog(app::kSourceDialogTitle) == nullptr; }));
  EXPECT_EQ(app.TextOf(kPathOriId), typed) << "a cancel changed the box";

  person::Click(app.Centre(kOpenDiag1Id));
  dialog = app.WaitForDialog(app::kSourceDialogTitle);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitFor([&] { return app.Focus() != nullptr && IsChild(dialog, app.Focus()); }));
  EXPECT_EQ(app.TextOf(app.Focus()), "") << "the dialog did not start with an empty name";
  person::Type(source);
  person::Press({"Return"});
  EXPECT_TRUE(WaitFor([&] { return app.TextOf(kPathOriId) == source; }))
      << "PathOri shows " << app.TextOf(kPathOriId);

  person::Click(app.Centre(kOpenDiag2Id));
  dialog = app.WaitForDialog(app::kTargetDialogTitle);
  ASSERT_NE(dialog, nullptr) << "no dialog titled " << app::kTargetDialogTitle;
  EXPECT_EQ(app.ComboEntries(GetDlgItem(dialog, kFileTypes)),
            (std::vector<std::string>{"Access数据库(*.mdb)"}));
  ASSERT_TRUE(WaitFor([&] { return app.Focus() != nullptr && IsChild(dialog, app.Focus()); }));
  person::Type(ascii_folder.File("qel-chosen"));
  person::Press({"Return"});
  const std::string chosen = ascii_folder.File("qel-chosen.mdb");
  EXPECT_TRUE(WaitFor([&] { return app.TextOf(kPathTargetId) == chosen; }))
      << "PathTarget shows " << app.TextOf(kPathTargetId) << " instead of " << chosen;
  CloseByKeyboard(app);
}

// The idle window on the screen: the designed frame and place, and the designed colours at the
// designed places, as import reads them back from the X server.
TEST_F(WindowEndToEndTest, IdleWindowShowsTheDesignedFrameAndColours) {
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  const HWND window = app.Window();
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 350);
  EXPECT_EQ(client.bottom, 107);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  RECT frame{};
  GetWindowRect(window, &frame);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);
  EXPECT_EQ(app.TextOf(kOperationId), kStartCaption);
  EXPECT_EQ(app.TextOf(kBarStateId), "");
  EXPECT_EQ(app.TextOf(kBarTextId), "");

  const char* artifacts = std::getenv("VELMORA_WINDOW_ARTIFACTS");
  const testing::Screenshot shot(artifacts != nullptr ? std::string(artifacts) + "/idle.png"
                                                      : std::string());
  ASSERT_TRUE(shot.Valid());
  const auto at = [&](int x, int y) { return shot.At(app.ClientPoint(x, y)); };
  const auto system = [](int index) {
    const COLORREF colour = GetSysColor(index);
    return testing::Rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
  };
  const testing::Rgb blue{48, 150, 252};
  const testing::Rgb yellow{255, 255, 0};
  const testing::Rgb cyan{128, 255, 255};
  const testing::Rgb silver{192, 192, 192};
  const testing::Rgb orange{255, 192, 128};

  EXPECT_EQ(at(2, 2), blue);
  EXPECT_EQ(at(175, 100), blue);
  EXPECT_EQ(at(130, 70), blue) << "the empty counter shows the window through";
  EXPECT_EQ(at(150, 15), system(COLOR_WINDOW)) << "PathOri";
  EXPECT_EQ(at(150, 40), system(COLOR_WINDOW)) << "PathTarget";
  // The faces inside the system's raised edges: light outside, dark shadow, then shadow.
  for (const auto& [x, y] : {std::pair{298, 8}, {298, 33}, {263, 73}, {308, 73}}) {
    EXPECT_EQ(at(x, y), cyan) << "a button's face at " << x << "," << y;
  }
  EXPECT_EQ(at(344, 24), system(COLOR_3DDKSHADOW)) << "OpenDiag1's outer edge";
  EXPECT_EQ(at(343, 23), system(COLOR_3DSHADOW)) << "OpenDiag1's inner edge";
  EXPECT_EQ(at(295, 5), system(COLOR_3DLIGHT)) << "OpenDiag1's outer edge";
  // The fill, one pixel at rest, over the silver bar, which ends where it was designed to.
  EXPECT_EQ(at(5, 87), orange);
  EXPECT_EQ(at(6, 87), silver);
  EXPECT_EQ(at(254, 94), silver);
  EXPECT_EQ(at(255, 87), blue);
  EXPECT_EQ(at(5, 95), blue);

  // The labels: yellow text on the window's blue, right-aligned in their 85 x 15 pixels.
  for (const int top : {10, 35}) {
    int yellow_pixels = 0;
    int rightmost = -1;
    int others = 0;
    for (int y = top; y < top + 15; ++y) {
      for (int x = 10; x < 95; ++x) {
        const testing::Rgb pixel = at(x, y);
        if (pixel == yellow) {
          ++yellow_pixels;
          rightmost = std::max(rightmost, x);
        } else if (!(pixel == blue)) {
          ++others;
        }
      }
    }
    EXPECT_GT(yellow_pixels, 60) << "the label at " << top;
    EXPECT_GE(rightmost, 90) << "the label at " << top << " is not right-aligned";
    EXPECT_EQ(others, 0) << "the label at " << top << " has pixels of neither text nor window";
  }
  CloseByKeyboard(app);
}

}  // namespace
}  // namespace velmora
