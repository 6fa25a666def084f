// velmora.exe: the program is its one window, shown idle and centred; closing it ends the
// program.
#include <windows.h>

#include <commctrl.h>

#include "app/win32/ipmain.h"
#include "platform/running_mark.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  velmora::app::win32::IPMain window;
  if (!window.Create(show_command)) return 1;
  return window.RunMessageLoop();
}
