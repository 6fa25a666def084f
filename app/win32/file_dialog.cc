#include "app/win32/file_dialog.h"

#include <commdlg.h>

#include "app/win32/wide.h"

namespace velmora::app::win32 {

namespace {

// Room for the longest path the system names (32767 characters and the null).
constexpr DWORD kPathCapacity = 32768;

}  // namespace

std::wstring DialogFilter(const std::string& filter) {
  std::wstring list = Wide(filter);
  for (wchar_t& c : list) {
    if (c == L'|') c = L'\0';
  }
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

std::string ShowFileDialog(HWND owner, const FileDialogRequest& request) {
  const std::wstring filter = DialogFilter(request.filter);
  const std::wstring title = Wide(request.title);
  const std::wstring folder = Wide(request.folder);
  // The dialog wants the extension without its dot.
  std::wstring extension = Wide(request.default_ext);
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  std::wstring file = Wide(request.file_name);
  file.resize(kPathCapacity, L'\0');

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kPathCapacity;
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // The program's current folder stays where it was, whatever folder the user visits.
  dialog.Flags =
      OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  const bool open = request.kind == FileDialogRequest::Kind::kOpen;
  // The source must exist; an existing target is replaced without a question when the run
  // starts, so the save dialog does not ask either.
  if (open) dialog.Flags |= OFN_FILEMUSTEXIST;
  const BOOL chosen = open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
  if (!chosen) return std::string();
  file.resize(wcsnlen(file.c_str(), kPathCapacity));
  return Utf8(file);
}

}  // namespace velmora::app::win32
