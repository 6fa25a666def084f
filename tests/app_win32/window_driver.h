// Drives velmora.exe under wine as a person would: the keys and the mouse go through the X
// server with xdotool, the screen is read back with ImageMagick's import, and what the window
// shows is read from outside the program as a screen reader reads it. Every wait is on a
// condition, with a generous ceiling. The X server is the test run's own (DISPLAY), started
// by scripts/test-windows.sh.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {

// How long a condition may take before a wait gives up: far beyond what any step needs on a
// loaded machine, so that a wait only ever ends early when something is wrong.
inline constexpr DWORD kWaitCeilingMs = 60000;

// Polls condition until it holds (true) or the ceiling passes (false).
bool WaitFor(const std::function<bool()>& condition, DWORD ceiling_ms = kWaitCeilingMs);

// The X display the tests run on, or the empty text when there is none.
std::string Display();

// The person at the keyboard and the mouse. Each call returns once the X server has the
// input; the program handles it in its own time.
namespace person {
// Types text of printable ASCII characters into whatever has the keyboard focus. The X server
// of the tests has keys for no other characters: xdotool would map them onto spare keys for
// a moment, and wine reads a key map that has already changed back.
void Type(const std::string& text);
// Pastes text with Ctrl+V, as after copying it in another program: the way the tests give
// the window a path with Chinese characters.
void Paste(const std::string& text);
// Presses keys one after another with no pause between them, in xdotool's names ("Tab",
// "Return", "space", "shift+Tab", "alt+F4").
void Press(const std::vector<std::string>& keys);
// Moves the mouse to a point of the screen and clicks the left button there.
void Click(POINT screen_point);
// The same with a double click, its two clicks as close together as the X server takes them.
void DoubleClick(POINT screen_point);
// Gives the keyboard focus of the X server to a window of a program under wine.
void FocusWindow(HWND window);
}  // namespace person

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The whole screen as the X server shows it.
class Screenshot {
 public:
  // Takes it; saves a copy for people to look at when png_copy is given (a Windows path).
  explicit Screenshot(const std::string& png_copy = std::string());
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(POINT screen_point) const;
  bool Valid() const { return width_ > 0; }
  bool SameAs(const Screenshot& other) const {
    return width_ == other.width_ && height_ == other.height_ && rgb_ == other.rgb_;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> rgb_;
};

// A run of velmora.exe from the test program's folder, where the build puts it.
class Velmora {
 public:
  // Starts the program and waits for its window; Window() stays null when it never came.
  Velmora();
  // Ends the program if a test left it running.
  ~Velmora();
  Velmora(const Velmora&) = delete;
  Velmora& operator=(const Velmora&) = delete;

  HWND Window() const { return window_; }
  HWND Control(int id) const;
  // The text a control shows (an edit box's contents, a caption), asked of the program.
  std::string TextOf(HWND control) const;
  std::string TextOf(int id) const { return TextOf(Control(id)); }
  // The control that has the keyboard focus in the program, or null.
  HWND Focus() const;
  // The middle of a control, on the screen.
  POINT Centre(HWND control) const;
  POINT Centre(int id) const { return Centre(Control(id)); }
  // A point of the client area, on the screen.
  POINT ClientPoint(int x, int y) const;

  // A modal box of this program (a message box, a file dialog) with that title, once it is
  // shown; null at the ceiling.
  HWND WaitForDialog(const std::string& title) const;
  // Such a box shown now; null when there is none.
  HWND Dialog(const std::string& title) const;
  // The entries of a combo box of the program, and the one selected (-1 for none).
  std::vector<std::string> ComboEntries(HWND combo) const;
  int ComboSelection(HWND combo) const;

  bool WaitForExit(DWORD ceiling_ms = kWaitCeilingMs) const;
  // The program's exit code once it has ended.
  DWORD ExitCode() const;

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// What a message box shows: its text and the number of its buttons.
struct MessageBoxContent {
  std::string text;
  int buttons = 0;
  HWND ok = nullptr;
  HWND icon = nullptr;  // the static control that shows the icon
};
MessageBoxContent ReadMessageBox(HWND box);

}  // namespace velmora::testing
