// An editable single-line text box with no length limit of its own, which takes a file
// dropped on it from the shell.
#pragma once

#include <functional>
#include <string>

#include "app/win32/wnd.h"

namespace velmora::app::win32 {

class Edit : public Wnd {
 public:
  struct CreateArgs {
    int id = 0;
  };

  // Made without a place or a font of its own: the window lays it out (SetPlace, SetFont).
  void Create(Wnd& parent, const CreateArgs& args);

  // One file dropped on the box, by its full path; a drop of several files is no file drop.
  std::function<void(const std::string& path)> on_file_dropped;

 protected:
  void OnDropFiles(HDROP drop) override;
};

}  // namespace velmora::app::win32
