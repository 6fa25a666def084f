// Where the window's file choosers may open: the folder part of a path as the user gave it,
// and the user's documents folder. Paths are UTF-8, as everywhere above this layer.
#pragma once

#include <string>

namespace velmora::platform {

// The folder that an absolute path lies in, without a trailing separator except at a root
// ("/", "C:\", "\\server\share\"); the empty text for a relative path, a bare root, or one
// that has no folder part. On Windows both '\' and '/' separate, and a path is absolute with a
// drive and a separator or as a share ("\\server\share\..."); elsewhere when it starts at '/'.
std::string FolderOfPath(const std::string& path);

// True for an absolute path as FolderOfPath takes it.
bool IsAbsolutePath(const std::string& path);

// The user's documents folder: on Windows the shell's Documents; elsewhere the XDG documents
// folder (XDG_DOCUMENTS_DIR of user-dirs.dirs) when it is a folder, else the home folder. The
// empty text when the system names none. Never fails.
std::string DocumentsFolder();

}  // namespace velmora::platform
