// velmora.exe end to end under wine, used as a person uses it: the paths typed into the boxes,
// "开始" pressed by keyboard or by mouse, a Stop and a close in the middle of a large run, a bad
// source, the About box, and the idle window's look on the screen. The rows of every target
// are those velmora-dump reads from the source, as mdbtools and mdb-reader read them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
  ASSERT_NO_FATAL_FAILURE(EnterPathsAndTabToOperation(app, source, target));
  person::Press({"Return"});
  ASSERT_TRUE(WaitForIdle(app)) << "the run did not end: " << app.TextOf(kBarStateId);
  EXPECT_EQ(app.TextOf(kBarStateId), "300 / 300");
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

// About is opened in the middle of the run, which waits while the box is up; closing the box
// and pressing Space on "停止" stop the run right there, and the rows written so far stay.
TEST_F(WindowEndToEndTest, StopAfterAboutInTheMiddleOfALargeRunKeepsTheRowsSoFar) {
  const std::string source = Generate("大源.dat", kLargeRanges, 11);
  ASSERT_FALSE(HasFailure());
  const std::string target = folder_.File("qel停止.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  ASSERT_NO_FATAL_FAILURE(EnterPathsAndTabToOperation(app, source, target));
  person::Press({"Return"});
  ASSERT_NO_FATAL_FAILURE(WaitForProgress(app));

  person::Press({"Tab", "Return"});
  ASSERT_NE(app.WaitForMessageBox(app::kAboutTitle), nullptr) << "About did not open";
  EXPECT_EQ(app.TextOf(kOperationId), kStopCaption) << "the run ended before About opened";
  person::Press({"Return", "shift+Tab", "space"});
  ASSERT_TRUE(WaitForIdle(app)) << "the run did not end: " << app.TextOf(kBarStateId);

  const auto [done, total] = Counter(app.TextOf(kBarStateId));
  EXPECT_EQ(total, kLargeRanges);
  ASSERT_GE(done, 1);
  ASSERT_LT(done, total) << "the Stop came only after the run had ended";
  RecordProperty("ranges_before_the_stop", static_cast<int>(done));
  EXPECT_FALSE(platform::PassesTargetTest(LockFile(target)));
  testing::ExpectReadersAgreeOnLargeTable(
      target, kTable, RowsOfStoppedRun(testing::DumpRows(source), static_cast<std::size_t>(done)),
      kCurrencySample);
  CloseByKeyboard(app);
}

TEST_F(WindowEndToEndTest, ClosingDuringALargeRunStopsCommitsAndExits) {
  const std::string source = Generate("关闭源.dat", kLargeRanges, 12);
  ASSERT_FALSE(HasFailure());
  const std::string target = folder_.File("qel关闭.mdb");
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  ASSERT_NO_FATAL_FAILURE(EnterPathsAndTabToOperation(app, source, target));
  person::Press({"Return"});
  ASSERT_NO_FATAL_FAILURE(WaitForProgress(app));
  person::Press({"Tab", "Return"});
  ASSERT_NE(app.WaitForMessageBox(app::kAboutTitle), nullptr) << "About did not open";
  person::Press({"Return", "alt+F4"});
  ASSERT_TRUE(app.WaitForExit()) << "the program did not end after Alt+F4 during the run";
  EXPECT_EQ(app.ExitCode(), 0u);

  EXPECT_FALSE(platform::PassesTargetTest(LockFile(target)));
  const std::size_t written = testing::ReadWithMdbtools(target, kTable).rows.size();
  ASSERT_GE(written, 1u);
  ASSERT_LT(written, static_cast<std::size_t>(kLargeRanges))
      << "the close came only after the run had ended";
  RecordProperty("ranges_before_the_close", static_cast<int>(written));
  testing::ExpectReadersAgreeOnLargeTable(
      target, kTable, RowsOfStoppedRun(testing::DumpRows(source), written), kCurrencySample);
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

  const HWND box = app.WaitForMessageBox(kFailureTitle);
  ASSERT_NE(box, nullptr) << "no box titled " << kFailureTitle;
  const testing::MessageBoxContent content = testing::ReadMessageBox(box);
  EXPECT_EQ(content.text, kFailureText);
  EXPECT_EQ(content.buttons, 1);
  ASSERT_NE(content.ok, nullptr);
  EXPECT_NE(content.icon, nullptr);
  person::Click(app.Centre(content.ok));
  ASSERT_TRUE(WaitFor([&] { return app.MessageBox(kFailureTitle) == nullptr; }));
  ASSERT_TRUE(WaitForIdle(app));
  testing::ExpectReadersAgree(target, kTable, {});
  CloseByKeyboard(app);
}

TEST_F(WindowEndToEndTest, AboutShowsItsTitleAndTextsAndEnterClosesIt) {
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  person::Click(app.Centre(kAboutId));
  const HWND box = app.WaitForMessageBox(app::kAboutTitle);
  ASSERT_NE(box, nullptr) << "no box titled " << app::kAboutTitle;
  const testing::MessageBoxContent content = testing::ReadMessageBox(box);
  EXPECT_EQ(content.text, app::kAboutText);
  EXPECT_EQ(content.buttons, 1);
  EXPECT_NE(content.icon, nullptr);
  person::Press({"Return"});
  ASSERT_TRUE(WaitFor([&] { return app.MessageBox(app::kAboutTitle) == nullptr; }));
  // Back in the window, the focus is where the click left it.
  EXPECT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kAboutId); }));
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
