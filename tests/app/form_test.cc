// The form: the design's twips at a screen's density, the fill as drawn on a bar of any width,
// and the pacing of a run's event processing and repaints.
#include "app/form.h"

#include <limits>

#include <gtest/gtest.h>

namespace velmora::app::form {
namespace {

TEST(FormTest, TwipsBecomeThePixelsOfEachDensity) {
  struct Case {
    int dpi;
    Rect client;
    Rect bar;
    Rect operation;
    int font;
  };
  // At 96 dots per inch, 15 twips a pixel: the design's own pixels.
  const Case cases[] = {
      {96, {0, 0, 350, 107}, {5, 80, 250, 15}, {260, 70, 40, 25}, 12},
      {120, {0, 0, 438, 134}, {6, 100, 313, 19}, {325, 88, 50, 31}, 15},
      {144, {0, 0, 525, 161}, {8, 120, 375, 23}, {390, 105, 60, 38}, 18},
      {192, {0, 0, 700, 214}, {10, 160, 500, 30}, {520, 140, 80, 50}, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const Scale scale(c.dpi);
    EXPECT_EQ(scale.Place(kClientArea), c.client);
    EXPECT_EQ(scale.Place(kBarBack.place), c.bar);
    EXPECT_EQ(scale.Place(kBarText.place), c.bar) << "the bar's layers share one rectangle";
    EXPECT_EQ(scale.Place(kOperation.place), c.operation);
    EXPECT_EQ(scale.FontPixels(kFontPoints), c.font);
    // Controls that meet in the design meet at every density: the counter sits right on
    // the bar.
    const Rect counter = scale.Place(kBarState.place);
    EXPECT_EQ(counter.top + counter.height, c.bar.top);
  }
  EXPECT_EQ(Scale(0).DotsPerInch(), kDesignDotsPerInch) << "a density the system cannot have";
}

TEST(FormTest, FillIsDrawnInWholePixelsWithinTheBar) {
  struct Case {
    float width;
    int bar;
    int drawn;
  };
  const Case cases[] = {
      {kRestingFillWidth, 250, 1},  // the sliver at rest
      {kRestingFillWidth, 375, 2},
      {250.0f, 250, 250},  // a full fill is the whole background at every density
      {250.0f, 313, 313},
      {250.0f, 375, 375},
      {250.0f, 500, 500},
      {249.999939f, 250, 250},
      {8.695652f, 250, 9},
      {8.695652f, 375, 13},
      {0.00025f, 250, 0},
      {-107.14286f, 250, 0},
      {1.0e30f, 250, 250},
      {std::numeric_limits<float>::quiet_NaN(), 250, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawnFillWidth(c.width, c.bar), c.drawn) << c.width << " on " << c.bar;
  }
  EXPECT_EQ(kBarWidth, 250.0f);
  EXPECT_EQ(kRestingFillWidth, 1.0f);
}

TEST(FormTest, EventsAreAskedForAtTheFirstRangeThenWhenTheTickMoves) {
  RunPacing pacing;
  EXPECT_TRUE(pacing.EventsDue(100));
  EXPECT_FALSE(pacing.EventsDue(100));
  EXPECT_TRUE(pacing.EventsDue(101));
  pacing.Restart();
  EXPECT_TRUE(pacing.EventsDue(101));
  EXPECT_FALSE(pacing.EventsDue(101));
}

TEST(FormTest, RepaintsAtMostOncePerFrame) {
  RunPacing pacing(60);
  EXPECT_TRUE(pacing.RepaintDue(1000));
  EXPECT_FALSE(pacing.RepaintDue(1015));
  EXPECT_TRUE(pacing.RepaintDue(1016));
  EXPECT_FALSE(pacing.RepaintDue(1016));
  pacing.Restart();
  EXPECT_TRUE(pacing.RepaintDue(1017));
  const std::pair<int, std::uint64_t> frames[] = {
      {60, 16},
      {144, 6},
      {24, 41},
      {480, 2},
      // Rates the display cannot have: the system's "hardware default" and the absurd.
      {0, 16},
      {1, 16},
      {23, 16},
      {481, 16},
      {-60, 16}};
  for (const auto& [hertz, milliseconds] : frames) {
    EXPECT_EQ(RunPacing(hertz).FrameMilliseconds(), milliseconds) << hertz << " Hz";
  }
}

}  // namespace
}  // namespace velmora::app::form
