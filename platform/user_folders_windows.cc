/*
 * Asks the shell for the Documents folder; a failed call gives the empty text.
 */
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/user_folders.h"
#include "platform/windows_text.h"

namespace velmora::platform {

std::string DocumentsFolder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path))) {
    folder = Narrow(path, -1);
  }
  // Needed after failure too; a null pointer is ignored.
  CoTaskMemFree(path);
  return folder;
}

}  // namespace velmora::platform
