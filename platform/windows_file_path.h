// The form in which a path is handed to the wide file calls of Windows. A path is given as the
// user wrote it while it fits the ordinary limit (MAX_PATH, 260 characters with the
// terminating zero); a longer one, such as the engine's transaction copy beside a target at
// that limit, is given in the extended-length form, which the system takes up to some 32,767
// characters. Windows builds only.
#pragma once

#include <string>

namespace velmora::platform {

// The extended-length form of path: the full path that GetFullPathNameW makes of it (a
// relative path from the current folder, "." and ".." resolved, "/" made "\"), after "\\?\"
// for a drive or "\\?\UNC\" for a share ("\\server\share\..."). A path already in that form,
// or in the device namespace ("\\.\", where the full path of "NUL" lies too), is returned as it
// is. Empty when the system cannot make the full path.
std::wstring ExtendedLengthPath(const std::wstring& path);

// The UTF-16 path for the file calls: path itself while it and its full path fit the ordinary
// limit, otherwise its extended-length form. False, with wide emptied, for a text that is not
// UTF-8.
bool TryFilePath(const std::string& path, std::wstring& wide);

}  // namespace velmora::platform
