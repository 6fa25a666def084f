// The base of every window and control of the Windows face: it owns one HWND and turns its
// messages into virtual handlers. The notifications that Windows sends a parent about one of
// its children (WM_COMMAND, WM_CTLCOLOR..., WM_DRAWITEM) are handed to that child's handler,
// so that a control's clicks, colours and drawing live with the control.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>

namespace velmora::app::win32 {

// A place in the parent's client area, or on the screen for a top-level window, in pixels.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class Wnd {
 public:
  Wnd() = default;
  Wnd(const Wnd&) = delete;
  Wnd& operator=(const Wnd&) = delete;
  virtual ~Wnd();

  HWND hwnd() const { return hwnd_; }
  // The Wnd behind a window made by one of the Create calls below; null for any other.
  static Wnd* From(HWND hwnd);

  std::string Text() const;
  // Sets the window's text (a control's caption); the control repaints in due course.
  void SetText(std::string_view text);
  bool IsEnabled() const;
  void SetEnabled(bool enabled);
  // Where the window lies in its parent's client area.
  Bounds Place() const;
  // Moves and sizes the window there; it repaints in due course.
  void SetPlace(const Bounds& place);
  // The font the window draws its text in; a control that draws itself keeps it too.
  virtual void SetFont(HFONT font);

 protected:
  // A top-level window of the program's own class, registered on first use. The class
  // carries no background and no icons: the window brings its own, which live as long as it.
  struct TopLevelArgs {
    const wchar_t* class_name = nullptr;
    std::string title{};
    DWORD style = 0;
    DWORD ex_style = 0;
    Bounds bounds{};  // the whole window, frame included, on the screen
  };
  // Fails, leaving hwnd() null, only when the system has no window left to give.
  void CreateTopLevel(const TopLevelArgs& args);

  // A system control (BUTTON, EDIT, STATIC...) as a child of parent, whose messages pass
  // through here before its own procedure sees them.
  struct ControlArgs {
    const wchar_t* class_name = nullptr;
    std::string text{};
    DWORD style = 0;
    DWORD ex_style = 0;
    Bounds bounds{};
    int id = 0;
  };
  void CreateControl(Wnd& parent, const ControlArgs& args);

  // Every message arrives here first; the default turns the ones below into handlers and
  // hands the rest to DefaultProc.
  virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // What the window would do with a message without us: the control's own procedure, or
  // DefWindowProc for a window of our own class.
  LRESULT DefaultProc(UINT message, WPARAM wparam, LPARAM lparam);

  // Reflected from the parent. True, or a brush, when handled.
  virtual bool OnCommand(WORD /*notification*/) { return false; }
  virtual HBRUSH OnCtlColor(HDC /*dc*/) { return nullptr; }
  virtual bool OnDrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }

  // The window's own messages.
  virtual void OnDropFiles(HDROP drop);
  // True when the handler took care of the close; otherwise the window is destroyed.
  virtual bool OnClose() { return false; }
  virtual void OnDestroy() {}
  virtual void OnActivate(bool /*active*/) {}
  virtual void OnSetFocus() {}
  // The dialog codes a control reports, given those its class would report.
  virtual LRESULT OnGetDlgCode(LRESULT standard) { return standard; }

 private:
  static LRESULT CALLBACK TopLevelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR subclass_id, DWORD_PTR self);
  void Attach(HWND hwnd);
  void Detach();

  HWND hwnd_ = nullptr;
  bool is_control_ = false;
};

}  // namespace velmora::app::win32
