// A command button drawn in the graphical style, the one in which a button shows its own face
// colour: the face in that colour inside the system's raised edges (sunken while pressed), the
// caption embossed when disabled, and, while the button has the focus, the black frame of the
// button that Enter presses and the dotted focus rectangle. Owner-drawn, since neither the
// classic nor the themed button shows a colour of the program's choosing.
#pragma once

#include <functional>
#include <string>

#include "app/win32/wnd.h"

namespace velmora::app::win32 {

class Button : public Wnd {
 public:
  struct CreateArgs {
    std::string caption{};
    int id = 0;
    COLORREF face = RGB(0, 0, 0);
  };

  ~Button() override;
  // Made without a place or a font of its own: the window lays it out (SetPlace, SetFont).
  void Create(Wnd& parent, const CreateArgs& args);
  // Sets the caption and repaints the face with it.
  void SetCaption(const std::string& caption);
  void SetFont(HFONT font) override;

  // A press by mouse (a quick second click too), by Space, or by Enter while it has the focus.
  std::function<void()> on_click;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnCommand(WORD notification) override;
  bool OnDrawItem(const DRAWITEMSTRUCT& item) override;
  LRESULT OnGetDlgCode(LRESULT standard) override;

 private:
  HBRUSH face_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace velmora::app::win32
