/*
 * Pins down when a blank local text is replaced, by which text, and how the default random source
 * behaves. The filler cases hand FillBlankLocation a lambda that counts its calls, so they check
 * both the text left in ReadingState and whether a draw was used up. The remaining tests call the
 * prefix check, the seeded generator and the clock directly, where only ranges and frequencies can
 * be asserted.
 */
#include "convert/fill_blank_location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora {
namespace {

// Holds no "qel" in any letter case, so a blank local text gets as far as the draw.
constexpr char kPlainTarget[] = "/data/ip.mdb";

struct DrawCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  float draw;
  std::u16string expected;
};

class DrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawTest, BlankLocalTextFollowsTheDraw) {
  ReadingState state;
  state.CountryText = u"";
  state.LocalText = u"";
  int draws = 0;
  FillBlankLocation(state, kPlainTarget, [&] {
    ++draws;
    return GetParam().draw;
  });
  // The lambda returns the same value every time, so a second draw would not show in the text;
  // only the count reveals it.
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(state.LocalText, GetParam().expected);
  EXPECT_EQ(state.CountryText, u"");
}

// Both comparisons are strict and made in single precision, so the thresholds themselves and
// their neighbours one step away decide the edges.
INSTANTIATE_TEST_SUITE_P(
    Edges, DrawTest,
    ::testing::Values(DrawCase{"Zero", 0.0f, u"Quorvel"},
                      DrawCase{"BelowLower", std::nextafter(0.181966f, 0.0f), u"Quorvel"},
                      DrawCase{"AtLower", 0.181966f, u""},
                      DrawCase{"AboveLower", std::nextafter(0.181966f, 1.0f), u""},
                      DrawCase{"Middle", 0.5f, u""},
                      DrawCase{"BelowUpper", std::nextafter(0.918034f, 0.0f), u""},
                      DrawCase{"AtUpper", 0.918034f, u""},
                      DrawCase{"AboveUpper", std::nextafter(0.918034f, 1.0f), u"www.quorvel.com"},
                      DrawCase{"JustBelowOne", std::nextafter(1.0f, 0.0f), u"www.quorvel.com"}),
    [](const ::testing::TestParamInfo<DrawCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST(FillBlankLocationTest, ThresholdsAreTheNearestSinglePrecisionValues) {
  // Widening float to double is exact, so these comparisons accept a single float value each.
  EXPECT_EQ(static_cast<double>(kUpperThreshold), 0.918034017086029052734375);
  EXPECT_EQ(static_cast<double>(kLowerThreshold), 0.181966006755828857421875);
}

TEST(FillBlankLocationTest, TextOrPrefixMeansNoDraw) {
  struct Case {
    const char* target;
    std::u16string local;
  };
  const Case cases[] = {
      {kPlainTarget, u"杭州"},
      {kPlainTarget, u" "},  // trimming is the reader's work
      {"/data/qel.mdb", u""},
      {"/data/QEL/ip.mdb", u""},
      {"/x/my-qEl/ip.mdb", u""},
      {"C:\\Data\\ipQeL", u""},
      {"qel", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ReadingState state;
    state.LocalText = c.local;
    int draws = 0;
    FillBlankLocation(state, c.target, [&] {
      ++draws;
      // A draw of 0 would fill in "Quorvel", so a wrongly reached draw changes the text as well as
      // the count.
      return 0.0f;
    });
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(state.LocalText, c.local);
  }
}

TEST(FillBlankLocationTest, PrefixTestIgnoresOnlyLetterCase) {
  EXPECT_TRUE(HasMakerPrefix("QeL"));
  EXPECT_TRUE(HasMakerPrefix("/a/xxqel"));
  EXPECT_FALSE(HasMakerPrefix("qe"));
  // The three letters must be adjacent; separators between them break the match.
  EXPECT_FALSE(HasMakerPrefix("/q/e/l.mdb"));
  EXPECT_FALSE(HasMakerPrefix("/data/q el.mdb"));
  EXPECT_FALSE(HasMakerPrefix(""));
}

// Over many blank ranges the generator spreads as the thresholds say: about 8 % host name,
// 18 % maker's name. Seeding with the same clock reading over and over, as a fast run does,
// must not give the same draw each time.
TEST(FillBlankLocationTest, SeededGeneratorSpreadsEvenWithinOneClockTick) {
  SeededGenerator generator(12345);
  constexpr int kDraws = 100000;
  int high = 0;
  int low = 0;
  // Lies outside [0, 1), so the first draw cannot count as a repeat.
  float previous = -1.0f;
  int repeats = 0;
  for (int i = 0; i < kDraws; ++i) {
    // If seeding replaced the whole state, every draw would equal the one before and repeats would
    // reach 99999.
    generator.Seed(43200.5f);
    const float r = generator.Draw();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    if (r > kUpperThreshold) ++high;
    if (r < kLowerThreshold) ++low;
    if (r == previous) ++repeats;
    previous = r;
  }
  // The upper share is 1 - 0.918034, about 0.082. Over 100000 draws the standard deviation is near
  // 0.001, so 0.005 leaves ample room.
  EXPECT_NEAR(high / double{kDraws}, 0.082, 0.005);
  EXPECT_NEAR(low / double{kDraws}, 0.182, 0.005);
  EXPECT_LT(repeats, 5);
}

TEST(FillBlankLocationTest, ClockIsSecondsSinceMidnightAndDrawIsInRange) {
  const float seconds = SecondsSinceMidnight();
  EXPECT_GE(seconds, 0.0f);
  // Just before midnight, 86399.999 rounds to 86400.0f in single precision, so a limit of 86400
  // could fail.
  EXPECT_LT(seconds, 86401.0f);
  for (int i = 0; i < 1000; ++i) {
    const float r = ClockSeededDraw();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

}  // namespace
}  // namespace velmora
