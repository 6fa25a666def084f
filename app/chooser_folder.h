// Where a file chooser's dialog opens, as a Windows user expects: in the folder of the path
// already in its box when that folder exists, else in the folder last chosen in this run of
// the program, else in the user's documents folder; never in the program's own folder, where
// the Start menu starts the program and a user may not write. The paths are as typed
// (platform::PathAsTyped).
#pragma once

#include <string>

namespace velmora::app {

// box_path: the text of the chooser's box; a folder itself counts as the folder. last_chosen:
// the folder of the last chosen path, or empty. Only absolute paths of existing folders are
// taken. The empty text when none of the three is there.
std::string ChooserFolder(const std::string& box_path, const std::string& last_chosen);

}  // namespace velmora::app
