// The window IPMain on Windows, written against the Win32 API: it owns the controls, hands
// the user's clicks, drops and close requests to WindowLogic, and shows what the logic tells
// it through WindowView. It decides nothing itself. Aware of each monitor's density, it lays
// the form out at the density of the monitor it is on, and again when that changes.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <utility>

#include "app/form.h"
#include "app/win32/button.h"
#include "app/win32/edit.h"
#include "app/win32/label.h"
#include "app/win32/tooltip.h"
#include "app/win32/wnd.h"
#include "app/window_logic.h"
#include "app/window_services.h"

namespace velmora::app::win32 {

class IPMain : public Wnd, public WindowView {
 public:
  explicit IPMain(WindowServices services = DefaultServices());
  ~IPMain() override;

  // Makes the window with its controls, idle, centred on the screen, and shows it. False
  // when the system could not make it.
  bool Create(int show_command);
  // The program's message loop, until the window is gone; the exit code of the program.
  int RunMessageLoop();

  WindowLogic& Logic() { return logic_; }

  // WindowView.
  std::string Text(Control control) override;
  void SetText(Control control, const std::string& text) override;
  void SetEnabled(Control control, bool enabled) override;
  void SetFillWidth(float pixels) override;
  void ProcessEvents() override;
  std::uint64_t Tick() override;
  int RefreshRate() override;
  void ShowMessage(MessageIcon icon, const std::string& title, const std::string& text) override;
  std::string ShowFileDialog(const FileDialogRequest& request) override;
  std::string DecimalSeparator() override;
  void Close() override;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnClose() override;
  void OnDestroy() override;
  void OnActivate(bool active) override;
  void OnSetFocus() override;

 private:
  void CreateControls();
  void StackControls();
  // Every control with its design, in the form's order.
  std::array<std::pair<const form::ControlDesign*, Wnd*>, form::kControls.size()> Controls();
  // Places the controls and sizes the window at dpi, with fonts made for it; the window's
  // left and top stay where they are.
  void Layout(UINT dpi);
  // The bar's width at the current density.
  int BarPixels() const;
  // Hands one message out, with the keys that move the focus and press buttons as in a
  // dialog.
  void Dispatch(MSG& message);
  Wnd* ControlWnd(Control control);

  HBRUSH background_ = nullptr;
  form::Scale scale_;
  HFONT font_ = nullptr;
  HFONT bold_font_ = nullptr;
  // The fill's width as the logic last set it, in the design's pixels.
  float fill_width_ = form::kRestingFillWidth;
  HICON icon_ = nullptr;
  HICON small_icon_ = nullptr;

  Label db_ori_;
  Edit path_ori_;
  Button open_diag1_;
  Label db_target_;
  Edit path_target_;
  Button open_diag2_;
  Label bar_state_;
  Label bar_back_;
  Label bar_fore_;
  Label bar_text_;
  Button operation_;
  Button about_;
  Tooltip tooltip_;

  // The control that had the focus when the window was last deactivated.
  HWND focus_ = nullptr;

  WindowLogic logic_;
};

}  // namespace velmora::app::win32
