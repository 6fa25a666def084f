// The window IPMain as designed, with no toolkit in sight: the client area and every control's
// place and size in twips, the scale that turns twips into a screen's pixels, the colours, the
// font, the texts and tooltips, the focus order and the stacking of the bar, the bar's width
// and its fill at rest, and the pacing of a run's event processing and repaints. Both faces
// build the window from here and hold no number of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/texts.h"

namespace velmora::app::form {

// The design's screen has 96 dots per inch, 15 twips a pixel (1440 twips to the inch).
inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kDesignDotsPerInch = 96;
inline constexpr int kTwipsPerPixel = kTwipsPerInch / kDesignDotsPerInch;
inline constexpr int kPointsPerInch = 72;

// A place in the client area, from its top left corner, in twips or pixels as its name says.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A screen's density, which turns the design's twips into that screen's pixels. At the design's
// 96 dots per inch every place comes out exactly as designed.
class Scale {
 public:
  constexpr explicit Scale(int dots_per_inch = kDesignDotsPerInch)
      : dots_per_inch_(dots_per_inch > 0 ? dots_per_inch : kDesignDotsPerInch) {}

  constexpr int DotsPerInch() const { return dots_per_inch_; }
  // Rounded to the nearest pixel, a half away from zero.
  constexpr int Pixels(int twips) const { return Rounded(twips, dots_per_inch_, kTwipsPerInch); }
  // Each edge is scaled, not the size: controls that meet in the design meet on every screen,
  // and the three layers of the bar keep one rectangle.
  constexpr Rect Place(const Rect& twips) const {
    const int left = Pixels(twips.left);
    const int top = Pixels(twips.top);
    return Rect{left, top, Pixels(twips.left + twips.width) - left,
                Pixels(twips.top + twips.height) - top};
  }
  // The character height of a font of that many points.
  constexpr int FontPixels(int points) const {
    return Rounded(points, dots_per_inch_, kPointsPerInch);
  }

 private:
  static constexpr int Rounded(int value, int times, int over) {
    const long long product = static_cast<long long>(value) * times;
    const long long half = over / 2;
    return static_cast<int>(product >= 0 ? (product + half) / over : -((-product + half) / over));
  }

  int dots_per_inch_;
};

// Colours, as RGB.
inline constexpr Rgb kWindowBlue{48, 150, 252};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kLightOrange{255, 192, 128};
inline constexpr Rgb kSilver{192, 192, 192};
inline constexpr Rgb kMaroon{128, 0, 0};
inline constexpr Rgb kLightCyan{128, 255, 255};

// The window: captioned kWindowCaption, with a fixed single border, no minimize or maximize
// button, centred on the screen.
inline constexpr Rect kClientArea{0, 0, 5250, 1605};
inline constexpr Rgb kWindowGround = kWindowBlue;

// The window's font, used by every control.
inline constexpr char kFontFace[] = "宋体";
inline constexpr int kFontPoints = 9;
inline constexpr int kFontCharacterSet = 134;  // GB2312

enum class Kind { kLabel, kTextBox, kButton };
enum class Weight { kRegular, kBold };
enum class Alignment { kLeft, kCentre, kRight };

struct ControlDesign {
  const char* name = "";  // the control's name, also the one the faces give it
  Kind kind = Kind::kLabel;
  Rect place{};           // in twips
  const char* text = "";  // at start
  const char* tooltip = nullptr;
  // None: the system's text colour (boxes, buttons) or no text ever (the bar's two blocks).
  std::optional<Rgb> text_colour{};
  // A label without one is transparent; a box has the system's window colour; a button shows
  // its own, drawn in the graphical style.
  std::optional<Rgb> ground{};
  Weight weight = Weight::kRegular;
  Alignment alignment = Alignment::kLeft;
  // Labels that are disabled stay so for good; BarState shows its text in the disabled look.
  bool enabled = true;
};

// The controls, by place.
inline constexpr ControlDesign kDBori{.name = "DBori",
                                      .place = {150, 150, 1275, 225},
                                      .text = kSourceLabel,
                                      .text_colour = kYellow,
                                      .alignment = Alignment::kRight};
inline constexpr ControlDesign kPathOri{
    .name = "PathOri", .kind = Kind::kTextBox, .place = {1500, 75, 2850, 300}};
inline constexpr ControlDesign kOpenDiag1{.name = "OpenDiag1",
                                          .kind = Kind::kButton,
                                          .place = {4425, 75, 750, 300},
                                          .text = kBrowseCaption,
                                          .tooltip = kBrowseTip,
                                          .ground = kLightCyan};
inline constexpr ControlDesign kDBtarget{.name = "DBtarget",
                                         .place = {150, 525, 1275, 225},
                                         .text = kTargetLabel,
                                         .text_colour = kYellow,
                                         .alignment = Alignment::kRight};
inline constexpr ControlDesign kPathTarget{
    .name = "PathTarget", .kind = Kind::kTextBox, .place = {1500, 450, 2850, 300}};
inline constexpr ControlDesign kOpenDiag2{.name = "OpenDiag2",
                                          .kind = Kind::kButton,
                                          .place = {4425, 450, 750, 300},
                                          .text = kChooseCaption,
                                          .tooltip = kChooseTip,
                                          .ground = kLightCyan};
inline constexpr ControlDesign kBarState{.name = "BarState",
                                         .place = {75, 900, 3750, 300},
                                         .text_colour = kLightOrange,
                                         .weight = Weight::kBold,
                                         .alignment = Alignment::kCentre,
                                         .enabled = false};
inline constexpr ControlDesign kBarBack{
    .name = "BarBack", .place = {75, 1200, 3750, 225}, .ground = kSilver, .enabled = false};
// At rest, before the first run, the fill is one pixel wide: a sliver at the bar's left end.
inline constexpr ControlDesign kBarFore{
    .name = "BarFore", .place = {75, 1200, 15, 225}, .ground = kLightOrange, .enabled = false};
inline constexpr ControlDesign kBarText{.name = "BarText",
                                        .place = {75, 1200, 3750, 225},
                                        .text_colour = kMaroon,
                                        .weight = Weight::kBold,
                                        .alignment = Alignment::kCentre};
inline constexpr ControlDesign kOperation{.name = "Operation",
                                          .kind = Kind::kButton,
                                          .place = {3900, 1050, 600, 375},
                                          .text = kStartCaption,
                                          .ground = kLightCyan,
                                          .weight = Weight::kBold};
inline constexpr ControlDesign kAbout{.name = "About",
                                      .kind = Kind::kButton,
                                      .place = {4575, 1050, 600, 375},
                                      .text = kAboutCaption,
                                      .tooltip = kAboutTip,
                                      .ground = kLightCyan};

inline constexpr std::array<const ControlDesign*, 12> kControls = {
    &kDBori,    &kPathOri, &kOpenDiag1, &kDBtarget, &kPathTarget, &kOpenDiag2,
    &kBarState, &kBarBack, &kBarFore,   &kBarText,  &kOperation,  &kAbout};

// The controls that take the keyboard focus, in the order Tab walks them; the focus starts in
// the first. Labels never take it.
inline constexpr std::array<const ControlDesign*, 6> kFocusOrder = {
    &kPathOri, &kPathTarget, &kOpenDiag1, &kOpenDiag2, &kOperation, &kAbout};

// The bar's three layers, which alone overlap, from the top down: the text over the fill over
// the background. The fill's left edge never moves; only its width changes.
inline constexpr std::array<const ControlDesign*, 3> kBarLayers = {&kBarText, &kBarFore, &kBarBack};

// The width of the whole bar and of the fill at rest, in the design's pixels: the unit of the
// fill's width that the progress display computes.
inline constexpr float kBarWidth = static_cast<float>(kBarBack.place.width / kTwipsPerPixel);
inline constexpr float kRestingFillWidth =
    static_cast<float>(kBarFore.place.width / kTwipsPerPixel);

// How a fill of that many of the design's pixels is drawn on a bar bar_pixels wide: rounded to
// whole pixels and kept within the bar, so that a full fill covers the background exactly at
// every scale.
int DrawnFillWidth(float width, int bar_pixels);

// How often a run, which offers the window its events after every range, has them processed,
// and how often it repaints the progress. Asking the system for events costs far more than
// reading the tick count (some 60 microseconds under wine), so the run asks at its first range
// and then only when the tick has moved on, which still handles every event within one tick of
// its arrival; and it repaints at most once a frame of the screen. Ticks are milliseconds.
class RunPacing {
 public:
  // refresh_hertz: the screen's refresh rate; one outside the bounds below (systems say 0 or
  // 1 for "the hardware's default") counts as the default.
  explicit RunPacing(int refresh_hertz = kDefaultRefreshHertz);

  // The next question of each kind is answered yes: for the first range of the next run.
  void Restart();
  // True at the first call after Restart, then whenever tick differs from the last yes.
  bool EventsDue(std::uint64_t tick);
  // True at the first call after Restart, then once a frame has passed since the last yes.
  bool RepaintDue(std::uint64_t tick);
  std::uint64_t FrameMilliseconds() const { return frame_milliseconds_; }

  static constexpr int kSlowestRefreshHertz = 24;
  static constexpr int kFastestRefreshHertz = 480;
  static constexpr int kDefaultRefreshHertz = 60;

 private:
  std::uint64_t frame_milliseconds_;
  bool events_asked_ = false;
  std::uint64_t events_tick_ = 0;
  bool repainted_ = false;
  std::uint64_t repaint_tick_ = 0;
};

}  // namespace velmora::app::form
