// velmora.exe at the screen density that densities_test.sh gave this wine prefix (96, 120, 144
// or 192 dots per inch, in VELMORA_DENSITY): the client area, a caption's glyphs, the bar and a
// full fill measured from screenshots, and a run with About, Stop and the failure box used at
// that density. Skipped without VELMORA_DENSITY. Screenshots land in VELMORA_WINDOW_ARTIFACTS.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/form.h"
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
using testing::Rgb;
using testing::Screenshot;
using testing::Velmora;
using testing::WaitFor;
namespace person = testing::person;
namespace form = app::form;

// The test reads the screen in its pixels, whatever the density.
const bool kAware = SetProcessDPIAware() != FALSE;

struct Density {
  int dpi;
  int client_width;
  int client_height;
  int font;          // the 9-point font's character height
  int bar;           // the bar's width, and a full fill's
  int resting_fill;  // the fill's width at rest
};

const Density kDensities[] = {
    {96, 350, 107, 12, 250, 1},
    {120, 438, 134, 15, 313, 1},
    {144, 525, 161, 18, 375, 2},
    {192, 700, 214, 24, 500, 2},
};

constexpr Rgb kBlue{48, 150, 252};
constexpr Rgb kOrange{255, 192, 128};
constexpr Rgb kSilver{192, 192, 192};
// Ranges of the run that About and Stop interrupt.
constexpr int kLargeRanges = 2400000;

std::string Tool(const std::string& name) {
  return platform::ProgramFolder() + platform::PathSeparator() + name;
}

// The smallest rectangle of the screen holding every pixel of that colour (right and bottom
// excluded); empty when there is none.
RECT BoundsOf(const Screenshot& shot, const Rgb& colour) {
  RECT bounds{shot.Width(), shot.Height(), 0, 0};
  for (int y = 0; y < shot.Height(); ++y) {
    for (int x = 0; x < shot.Width(); ++x) {
      if (!(shot.At(POINT{x, y}) == colour)) continue;
      bounds.left = std::min<LONG>(bounds.left, x);
      bounds.top = std::min<LONG>(bounds.top, y);
      bounds.right = std::max<LONG>(bounds.right, x + 1);
      bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
    }
  }
  return bounds.right > bounds.left ? bounds : RECT{};
}

// How many rows, from the first to the last, hold a pixel other than ground: the height of the
// text's ink in that area.
int InkHeight(const Screenshot& shot, const RECT& area, const Rgb& ground) {
  int first = -1;
  int last = -1;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (shot.At(POINT{x, y}) == ground) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The screen once everything on it has drawn itself: a screenshot that a second one a moment
// later agrees with. A copy of it lands in png_copy, if one is given.
Screenshot Settled(const std::string& png_copy = std::string()) {
  Screenshot last;
  const bool settled = WaitFor([&] {
    Screenshot next;
    const bool same = next.SameAs(last);
    last = std::move(next);
    return same;
  });
  EXPECT_TRUE(settled) << "the screen never stood still";
  return png_copy.empty() ? last : Screenshot(png_copy);
}

// The pixels of one colour on one row, from x on, until another colour comes.
int RunOf(const Screenshot& shot, int x, int y, const Rgb& colour) {
  int count = 0;
  while (shot.At(POINT{x + count, y}) == colour) ++count;
  return count;
}

class WindowDensityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* wanted = std::getenv("VELMORA_DENSITY");
    if (wanted == nullptr) GTEST_SKIP() << "densities_test.sh sets the density and runs this";
    ASSERT_TRUE(kAware);
    ASSERT_FALSE(testing::Display().empty()) << "no X display";
    const int dpi = std::atoi(wanted);
    const auto found = std::find_if(std::begin(kDensities), std::end(kDensities),
                                    [dpi](const Density& d) { return d.dpi == dpi; });
    ASSERT_NE(found, std::end(kDensities)) << "no figures for " << dpi << " dots per inch";
    density_ = *found;
    scale_ = form::Scale(dpi);
  }

  std::string Artifact(const std::string& name) const {
    const char* folder = std::getenv("VELMORA_WINDOW_ARTIFACTS");
    if (folder == nullptr) return std::string();
    return std::string(folder) + "/density-" + std::to_string(density_.dpi) + "-" + name + ".png";
  }

  // A control's place on the screen, from the client area's top left corner.
  RECT OnScreen(POINT client, const form::ControlDesign& design) const {
    const form::Rect place = scale_.Place(design.place);
    return RECT{client.x + place.left, client.y + place.top, client.x + place.left + place.width,
                client.y + place.top + place.height};
  }

  static void Begin(Velmora& app) {
    ASSERT_NE(app.Window(), nullptr);
    person::FocusWindow(app.Window());
    ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(kPathOriId); }));
  }

  // Types both paths (ASCII) into their boxes, clicking each first.
  static void EnterPaths(Velmora& app, const std::string& source, const std::string& target) {
    for (const auto& [box, path] : {std::pair{kPathOriId, source}, {kPathTargetId, target}}) {
      person::Click(app.Centre(box));
      ASSERT_TRUE(WaitFor([&] { return app.Focus() == app.Control(box); }));
      person::Type(path);
      ASSERT_TRUE(WaitFor([&] { return app.TextOf(box) == path; })) << app.TextOf(box);
    }
  }

  static bool WaitForIdle(Velmora& app) {
    return WaitFor([&] {
      return app.TextOf(kOperationId) == kStartCaption &&
             app.TextOf(kBarTextId).rfind(kCompletionPrefix, 0) == 0;
    });
  }

  std::string Generate(const std::string& name, int ranges) {
    const std::string path = folder_.File(name);
    const testing::ProcessResult made = testing::RunProcess(
        {Tool("velmora-gensource"), "--ranges", std::to_string(ranges), "--seed", "5", path});
    EXPECT_EQ(made.exit_code, 0) << "velmora-gensource: " << made.err;
    return path;
  }

  Density density_{};
  form::Scale scale_;
  testing::TempFolder folder_{"velmora-density"};
};

// The client area, a caption's glyphs and the bar with its resting fill, as the screen shows
// them: the design's twips at the screen's density.
TEST_F(WindowDensityTest, TheWholeWindowIsScaledFromItsDesign) {
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  const Screenshot shot = Settled(Artifact("idle"));
  ASSERT_TRUE(shot.Valid());
  // Only the client area shows the window's blue.
  const RECT client = BoundsOf(shot, kBlue);
  EXPECT_EQ(client.right - client.left, density_.client_width);
  EXPECT_EQ(client.bottom - client.top, density_.client_height);
  const POINT origin = app.ClientPoint(0, 0);
  EXPECT_EQ(client.left, origin.x);
  EXPECT_EQ(client.top, origin.y);

  // "原IP数据库文件" in DBori: its ink nearly the font's height.
  const int glyphs = InkHeight(shot, OnScreen(origin, form::kDBori), kBlue);
  EXPECT_GE(glyphs * 4, density_.font * 3) << "glyphs of " << glyphs << " pixels";
  EXPECT_LE(glyphs, density_.font);

  // The bar's bottom row, below any text: the resting fill, then silver to the bar's end.
  const RECT bar = OnScreen(origin, form::kBarBack);
  const int row = bar.bottom - 1;
  EXPECT_EQ(RunOf(shot, bar.left, row, kOrange), density_.resting_fill);
  EXPECT_EQ(RunOf(shot, bar.left + density_.resting_fill, row, kSilver),
            density_.bar - density_.resting_fill);
  EXPECT_EQ(shot.At(POINT{bar.left + density_.bar, row}), kBlue);
  std::printf("%d dpi: client area %ld x %ld, caption glyphs %d px high, bar %ld px\n",
              density_.dpi, client.right - client.left, client.bottom - client.top, glyphs,
              bar.right - bar.left);
  RecordProperty("client_width", static_cast<int>(client.right - client.left));
  RecordProperty("client_height", static_cast<int>(client.bottom - client.top));
  RecordProperty("caption_glyph_height", glyphs);
}

// A run to its end fills the whole background, exactly, and the counter is drawn at the
// density.
TEST_F(WindowDensityTest, AFullFillCoversTheWholeBar) {
  const std::string source = Generate("source.dat", 300);
  ASSERT_FALSE(HasFailure());
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  ASSERT_NO_FATAL_FAILURE(EnterPaths(app, source, folder_.File("qel-full.mdb")));
  person::Click(app.Centre(kOperationId));
  ASSERT_TRUE(WaitForIdle(app)) << app.TextOf(kBarStateId);
  EXPECT_EQ(app.TextOf(kBarStateId), "300 / 300");
  const Screenshot shot = Settled(Artifact("done"));
  ASSERT_TRUE(shot.Valid());
  const POINT origin = app.ClientPoint(0, 0);
  const RECT bar = OnScreen(origin, form::kBarBack);
  EXPECT_EQ(RunOf(shot, bar.left, bar.bottom - 1, kOrange), density_.bar);
  EXPECT_EQ(shot.At(POINT{bar.left + density_.bar, bar.bottom - 1}), kBlue);
  const int counter = InkHeight(shot, OnScreen(origin, form::kBarState), kBlue);
  EXPECT_GE(counter * 4, density_.font * 3) << "a counter of " << counter << " pixels";
  EXPECT_LE(counter, density_.font);
  std::printf("%d dpi: full fill %d px of a %d px bar, counter %d px high\n", density_.dpi,
              RunOf(shot, bar.left, bar.bottom - 1, kOrange), density_.bar, counter);
}

// About opened in the middle of a large run, "停止" and the failure box: the boxes follow the
// system, and the scaled buttons take the clicks where they are drawn.
TEST_F(WindowDensityTest, AboutStopAndTheFailureBoxAtTheDensity) {
  // Large enough that the run outlasts, by a wide margin, the clicks between the box and the
  // Stop on a busy machine.
  const std::string source = Generate("large.dat", kLargeRanges);
  ASSERT_FALSE(HasFailure());
  Velmora app;
  ASSERT_NO_FATAL_FAILURE(Begin(app));
  ASSERT_NO_FATAL_FAILURE(EnterPaths(app, source, folder_.File("qel-large.mdb")));
  person::Click(app.Centre(kOperationId));
  ASSERT_TRUE(WaitFor([&] { return app.TextOf(kBarStateId).find(" / ") != std::string::npos; }));
  person::Click(app.Centre(kAboutId));
  const HWND about = app.WaitForDialog(app::kAboutTitle);
  ASSERT_NE(about, nullptr);
  Settled(Artifact("running-about"));
  person::Press({"Return"});
  ASSERT_TRUE(WaitFor([&] { return app.Dialog(app::kAboutTitle) == nullptr; }));
  ASSERT_EQ(app.TextOf(kOperationId), kStopCaption) << "the run ended before the Stop";
  person::Click(app.Centre(kOperationId));
  ASSERT_TRUE(WaitForIdle(app));
  const std::string counter = app.TextOf(kBarStateId);
  EXPECT_NE(counter, std::to_string(kLargeRanges) + " / " + std::to_string(kLargeRanges))
      << "the Stop came only after the run had ended";
  Settled(Artifact("stopped"));

  // A header whose last index entry lies below its first: the run fails at its end.
  const std::string bad = folder_.File("bad.dat");
  testing::WriteFile(testing::FsPath(bad), test::SourceBuilder().Build());
  person::Click(app.Centre(kPathOriId));
  person::Press({"ctrl+a", "BackSpace"});
  person::Type(bad);
  ASSERT_TRUE(WaitFor([&] { return app.TextOf(kPathOriId) == bad; }));
  person::Click(app.Centre(kOperationId));
  const HWND failure = app.WaitForDialog(kFailureTitle);
  ASSERT_NE(failure, nullptr);
  Settled(Artifact("failure"));
  person::Press({"Return"});
  ASSERT_TRUE(WaitFor([&] { return app.Dialog(kFailureTitle) == nullptr; }));
  ASSERT_TRUE(WaitForIdle(app));
  person::Press({"alt+F4"});
  ASSERT_TRUE(app.WaitForExit());
}

}  // namespace
}  // namespace velmora
