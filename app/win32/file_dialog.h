// The system's open and save dialogs, shown modally over the window with a chooser's
// settings: the default extension, the filter of file types and the title. The dialog opens in
// the given folder, with the given file name (the choosers always give an empty one).
#pragma once

#include <windows.h>

#include <string>

#include "app/window_logic.h"

namespace velmora::app::win32 {

// The chosen full path, or the empty text when the user cancelled or the dialog could not be
// shown.
std::string ShowFileDialog(HWND owner, const FileDialogRequest& request);

// "desc|pattern|desc|pattern" as the dialog wants it: each part ended by a null character and
// the whole list by a second one.
std::wstring DialogFilter(const std::string& filter);

}  // namespace velmora::app::win32
