// The mark that a Velmora program is running, held from the top of its main to its end,
// whichever way it ends. The installer and the uninstaller look for it, and neither replaces
// nor removes the programs while any program holds it. On Windows a named mutex, in the
// namespace every session of the machine shares; elsewhere nothing.
#pragma once

namespace velmora::platform {

// The mutex's name; the installer reads it from here (package/NSIS.template.in).
inline constexpr char kRunningMarkName[] = "Global\\Velmora.Running";

// Takes the mark for the rest of the program's life. Nothing to undo: the system lets go of it
// when the program ends.
void HoldRunningMark();

}  // namespace velmora::platform
