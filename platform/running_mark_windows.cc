#include <windows.h>

#include <string>

#include "platform/running_mark.h"
#include "platform/windows_text.h"

namespace velmora::platform {

void HoldRunningMark() {
  std::wstring name;
  if (!TryWide(kRunningMarkName, name)) return;
  // The handle is never closed, so the mutex lasts as long as the program. A program that
  // cannot make it (another user's, made first and closed to this one) runs all the same:
  // the mark is there while that one runs.
  CreateMutexW(nullptr, FALSE, name.c_str());
}

}  // namespace velmora::platform
