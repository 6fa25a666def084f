#include "app/win32/edit.h"

#include <shellapi.h>

#include "app/win32/wide.h"

namespace velmora::app::win32 {

namespace {

// DragQueryFile's index that asks for the number of files instead of one of them.
constexpr UINT kCountFiles = 0xFFFFFFFF;

}  // namespace

void Edit::Create(Wnd& parent, const CreateArgs& args) {
  CreateControl(parent, ControlArgs{.class_name = L"EDIT",
                                    .style = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                    .ex_style = WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES,
                                    .id = args.id});
  // Zero lifts the box's own limit of 32767 characters to the largest the control holds.
  SendMessageW(hwnd(), EM_SETLIMITTEXT, 0, 0);
}

void Edit::OnDropFiles(HDROP drop) {
  std::wstring path;
  if (DragQueryFileW(drop, kCountFiles, nullptr, 0) == 1) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    path.resize(length + 1);
    const UINT copied = DragQueryFileW(drop, 0, path.data(), length + 1);
    path.resize(copied);
  }
  DragFinish(drop);
  if (!path.empty() && on_file_dropped) on_file_dropped(Utf8(path));
}

}  // namespace velmora::app::win32
