/*
 * Lets a test act on velmora.exe from another process: input goes in through xdotool, and state
 * comes back through window messages, window searches and screen captures. A Velmora object starts
 * the program, finds its main window by process and class, and gives out handles and screen points
 * that the input functions and Screenshot take. Input calls don't wait for the program to react,
 * so a caller follows them with WaitFor on something it can observe. Failures are reported through
 * gtest, mostly without ending the caller, so results such as a null window or an invalid
 * screenshot still need checking.
 */
#include "tests/app_win32/window_driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/win32/control_ids.h"
#include "app/win32/wide.h"
#include "tests/support/mdb_oracle.h"

namespace velmora::testing {

namespace {

namespace fs = std::filesystem;
using app::win32::Utf8;
using app::win32::Wide;

constexpr DWORD kPollMs = 5;
// How long a message sent to the program may wait for it: it handles messages at least once a
// tick, even in the middle of a run.
constexpr UINT kSendTimeoutMs = 10000;
// Where wine keeps the X window behind a window of a Windows program.
constexpr wchar_t kWineXWindowProperty[] = L"__wine_x11_whole_window";
// The class Windows gives its standard dialog boxes, message boxes included, so a search by it
// passes over the program's main window.
constexpr wchar_t kDialogClass[] = L"#32770";
// The header of a binary portable pixmap: "P6", width, height, the largest value.
constexpr char kPixmapMagic[] = "P6";
// With 255 as the largest value a sample takes one byte, which is what the three bytes per pixel
// below rest on.
constexpr int kPixmapMaxValue = 255;
constexpr int kRgbBytes = 3;

// Runs one xdotool command; a failure is a test failure that names the command.
void Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProcessResult result = RunProcess(argv);
  std::string command;
  for (const std::string& part : argv) command += " " + part;
  EXPECT_EQ(result.exit_code, 0) << "xdotool failed:" << command << "\n" << result.err;
}

// A file of its own in the temporary folder, for what a Linux program reads or writes.
std::string ExchangeFile(const std::string& name) {
  // The process id keeps test programs that run side by side apart, and the counter keeps calls
  // within one program apart, even for the same name.
  static int counter = 0;
  return (fs::temp_directory_path() / ("velmora-window-" + std::to_string(GetCurrentProcessId()) +
                                       "-" + std::to_string(++counter) + "-" + name))
      .string();
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

// For a window of another process this reads the caption the system keeps, without sending a
// message, so it doesn't depend on the program answering. The contents of an edit box need
// Velmora::TextOf instead.
std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return Utf8(text);
}

// Carries the search through the single LPARAM of EnumWindows: the first three fields are the
// question, found is the answer.
struct WindowSearch {
  DWORD process = 0;
  const wchar_t* class_name = nullptr;
  std::string title;  // empty: any
  HWND found = nullptr;
};

// Returning TRUE moves on to the next window and FALSE ends the enumeration, so the first visible
// match is the one kept.
BOOL CALLBACK MatchWindow(HWND window, LPARAM search_pointer) {
  auto& search = *reinterpret_cast<WindowSearch*>(search_pointer);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search.process || !IsWindowVisible(window)) return TRUE;
  if (ClassName(window) != search.class_name) return TRUE;
  if (!search.title.empty() && WindowText(window) != search.title) return TRUE;
  search.found = window;
  return FALSE;
}

HWND FindTopLevel(DWORD process, const wchar_t* class_name, const std::string& title) {
  WindowSearch search{process, class_name, title, nullptr};
  // The return value says nothing here, since EnumWindows also returns FALSE when the callback
  // stops it on a match; found stays null when nothing matched.
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Skips blanks and comments between the fields of a pixmap header.
std::size_t SkipBlanks(const std::string& bytes, std::size_t at) {
  while (at < bytes.size()) {
    // Stops on the line feed itself, which the next pass skips as a blank.
    if (bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// Leaves at on the first character after the digits, ready for the next field. Returns -1 when no
// digit is there, which the caller's range checks reject.
int ReadNumber(const std::string& bytes, std::size_t& at) {
  at = SkipBlanks(bytes, at);
  int value = 0;
  bool any = false;
  while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
    value = value * 10 + (bytes[at] - '0');
    ++at;
    any = true;
  }
  return any ? value : -1;
}

}  // namespace

// The condition is tested before the clock, so one that already holds returns at once, and it is
// tested at least once even with a ceiling of 0. A slow condition isn't interrupted and can
// overrun the ceiling.
bool WaitFor(const std::function<bool()>& condition, DWORD ceiling_ms) {
  const ULONGLONG start = GetTickCount64();
  while (!condition()) {
    if (GetTickCount64() - start > ceiling_ms) return false;
    Sleep(kPollMs);
  }
  return true;
}

std::string Display() {
  wchar_t display[256] = {};
  const DWORD length = GetEnvironmentVariableW(L"DISPLAY", display, std::size(display));
  // A value that doesn't fit makes the call return the size it needs, which is no smaller than the
  // buffer, so it counts as no display.
  return length > 0 && length < std::size(display) ? Utf8(display) : std::string();
}

namespace person {

void Type(const std::string& text) {
  for (const char c : text) {
    // Leaves the function before any key is sent. Tabs and line feeds are refused too; Press sends
    // those keys.
    ASSERT_TRUE(c >= ' ' && c <= '~') << "cannot type " << text << ": paste it instead";
  }
  // Through a file, since the command line of a Linux program would take a Windows path in
  // the text for one of its own to translate.
  const std::string file = ExchangeFile("typed.txt");
  {
    // The inner block closes the stream, so the whole text is in the file before xdotool opens it.
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  Xdotool({"type", "--delay", "5", "--file", file});
  std::error_code ignored;
  fs::remove(file, ignored);
}

void Paste(const std::string& text) {
  const std::wstring wide = Wide(text);
  // CF_UNICODETEXT ends at a null character, so the terminator is copied as well.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
  ASSERT_NE(data, nullptr);
  std::memcpy(GlobalLock(data), wide.c_str(), bytes);
  GlobalUnlock(data);
  // Only one program can have the clipboard open at a time, so opening it is retried while another
  // holds it.
  ASSERT_TRUE(WaitFor([] { return OpenClipboard(nullptr) != FALSE; })) << "no clipboard";
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
  CloseClipboard();
  // Once SetClipboardData succeeds the system owns the memory and it must not be freed here; after
  // a failure it is still ours.
  if (!placed) GlobalFree(data);
  ASSERT_TRUE(placed) << "cannot put the text on the clipboard";
  Press({"ctrl+v"});
}

void Press(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments{"key", "--delay", "0"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Xdotool(arguments);
}

void Click(POINT screen_point) {
  // The X server handles the move before the click, so the click lands there. (xdotool's
  // --sync would wait, up to a long timeout, for a move when the pointer is there already.)
  Xdotool(
      {"mousemove", std::to_string(screen_point.x), std::to_string(screen_point.y), "click", "1"});
}

void DoubleClick(POINT screen_point) {
  Xdotool({"mousemove", std::to_string(screen_point.x), std::to_string(screen_point.y), "click",
           "--repeat", "2", "--delay", "0", "1"});
}

void FocusWindow(HWND window) {
  // The property's value is the X window's number stored as a handle; it reads as 0 when the
  // property is missing.
  const auto x_window = reinterpret_cast<std::uintptr_t>(GetPropW(window, kWineXWindowProperty));
  ASSERT_NE(x_window, 0u) << "the window has no X window behind it";
  Xdotool({"windowfocus", "--sync", std::to_string(x_window)});
}

}  // namespace person

// The size is set only after the pixmap has passed its checks, so after any failure there Valid()
// is false and At() gives black.
Screenshot::Screenshot(const std::string& png_copy) {
  const std::string file = ExchangeFile("screen.ppm");
  const ProcessResult shot = RunProcess({"import", "-window", "root", "-depth", "8", file});
  EXPECT_EQ(shot.exit_code, 0) << "import failed: " << shot.err;
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ignored;
  fs::remove(file, ignored);
  // This is a second capture, so the copy may show a slightly later screen than the pixels the
  // test compares.
  if (!png_copy.empty()) RunProcess({"import", "-window", "root", png_copy});

  if (bytes.compare(0, 2, kPixmapMagic) != 0) {
    ADD_FAILURE() << "the screenshot is no binary pixmap";
    return;
  }
  // For the header "P6\n1024 768\n255\n" the numbers end at offsets 7, 11 and 15, and the pixels
  // start at 16.
  std::size_t at = 2;
  const int width = ReadNumber(bytes, at);
  const int height = ReadNumber(bytes, at);
  const int max_value = ReadNumber(bytes, at);
  ++at;  // the one blank before the pixels
  const std::size_t size = static_cast<std::size_t>(width) * height * kRgbBytes;
  // A missing field gives -1 and makes size meaningless, so the signs are tested before size is
  // used.
  if (width <= 0 || height <= 0 || max_value != kPixmapMaxValue || bytes.size() < at + size) {
    ADD_FAILURE() << "the screenshot's pixmap is malformed";
    return;
  }
  width_ = width;
  height_ = height;
  rgb_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
}

// Pixels lie row by row from the top: in a screen 1024 wide, the point (2, 1) starts at byte (1 *
// 1024 + 2) * 3 = 3078. A point off the screen reads as black, so parts of a window outside it
// count as black pixels.
Rgb Screenshot::At(POINT point) const {
  if (point.x < 0 || point.y < 0 || point.x >= width_ || point.y >= height_) return Rgb{};
  const std::size_t at = (static_cast<std::size_t>(point.y) * width_ + point.x) * kRgbBytes;
  return Rgb{rgb_[at], rgb_[at + 1], rgb_[at + 2]};
}

Velmora::Velmora() {
  const fs::path folder = fs::path(TestProgramFolder());
  const std::wstring program = (folder / "velmora.exe").wstring();
  // CreateProcessW may write into the command line, so it gets a buffer of its own; the quotes
  // keep a folder with blanks in one argument.
  std::wstring command_line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.wstring().c_str(), &startup, &process_)) {
    ADD_FAILURE() << "cannot start velmora.exe: error " << GetLastError();
    return;
  }
  const DWORD id = process_.dwProcessId;
  const bool shown = WaitFor([&] {
    window_ = FindTopLevel(id, app::win32::kWindowClass, std::string());
    // Also ends when the program has exited, so an early crash doesn't use up the whole ceiling.
    // The wait can therefore succeed with no window, which is why window_ is tested again below.
    return window_ != nullptr || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
  });
  if (!shown || window_ == nullptr) ADD_FAILURE() << "the window of velmora.exe did not appear";
}

Velmora::~Velmora() {
  // No process was started, so there is nothing to end or close.
  if (process_.hProcess == nullptr) return;
  if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_.hProcess, 1);
    // TerminateProcess only asks for the end; the wait lets the process be gone before its handles
    // are closed.
    WaitForSingleObject(process_.hProcess, kWaitCeilingMs);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

HWND Velmora::Control(int id) const { return GetDlgItem(window_, id); }

// Sends WM_GETTEXT, which the system carries across processes, so it reads an edit box's current
// contents. A program that doesn't answer in time gives the empty text, the same as an empty
// control.
std::string Velmora::TextOf(HWND control) const {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length)) {
    return std::string();
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return std::string();
  }
  // The text may change between the two messages; the length passed bounds the copy, and the count
  // returned cuts off what wasn't filled.
  text.resize(copied);
  return Utf8(text);
}

// GetFocus would see only the calling thread's windows, so the program's first thread is asked
// about instead.
HWND Velmora::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

POINT Velmora::Centre(HWND control) const {
  RECT rect{};
  GetWindowRect(control, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

POINT Velmora::ClientPoint(int x, int y) const {
  POINT point{x, y};
  ClientToScreen(window_, &point);
  return point;
}

HWND Velmora::Dialog(const std::string& title) const {
  return FindTopLevel(process_.dwProcessId, kDialogClass, title);
}

HWND Velmora::WaitForDialog(const std::string& title) const {
  HWND box = nullptr;
  WaitFor([&] {
    box = Dialog(title);
    return box != nullptr;
  });
  // The result of the wait isn't needed, as box is still null when the ceiling passes.
  return box;
}

std::vector<std::string> Velmora::ComboEntries(HWND combo) const {
  std::vector<std::string> entries;
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &count)) {
    return entries;
  }
  for (DWORD_PTR i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
    text.resize(copied);
    entries.push_back(Utf8(text));
  }
  return entries;
}

int Velmora::ComboSelection(HWND combo) const {
  // Starting from CB_ERR makes an unanswered message read as -1, the same as no selection.
  DWORD_PTR selected = static_cast<DWORD_PTR>(CB_ERR);
  SendMessageTimeoutW(combo, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &selected);
  return static_cast<int>(static_cast<LRESULT>(selected));
}

bool Velmora::WaitForExit(DWORD ceiling_ms) const {
  return WaitForSingleObject(process_.hProcess, ceiling_ms) == WAIT_OBJECT_0;
}

// Gives STILL_ACTIVE while the program runs, so call it after WaitForExit has returned true.
DWORD Velmora::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

namespace {

// Sorts the box's children by class, always returning TRUE so that every child is counted. When
// several static controls have text, the last one visited is kept.
BOOL CALLBACK ReadBoxChild(HWND child, LPARAM content_pointer) {
  auto& content = *reinterpret_cast<MessageBoxContent*>(content_pointer);
  const std::wstring class_name = ClassName(child);
  if (class_name == L"Button") {
    ++content.buttons;
    if (GetDlgCtrlID(child) == IDOK) content.ok = child;
  } else if (class_name == L"Static") {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    // The type is a number in the low bits of the style, not a flag, so the other bits are masked
    // off before comparing.
    if ((style & SS_TYPEMASK) == SS_ICON) {
      content.icon = child;
    } else if (const std::string text = WindowText(child); !text.empty()) {
      content.text = text;
    }
  }
  return TRUE;
}

}  // namespace

MessageBoxContent ReadMessageBox(HWND box) {
  MessageBoxContent content;
  EnumChildWindows(box, ReadBoxChild, reinterpret_cast<LPARAM>(&content));
  return content;
}

}  // namespace velmora::testing
