#include "platform/user_folders.h"

#include <string_view>

namespace velmora::platform {

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A drive's root ("C:\") is three characters long.
constexpr std::size_t kDriveRootLength = 3;
constexpr std::size_t kShareLeaderLength = 2;  // "\\"

bool IsSeparator(char c) { return c == '/' || (kWindows && c == '\\'); }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How long the root of an absolute path is ("/", "C:\", "\\server\share\"), or 0 for a
// relative one.
std::size_t RootLength(std::string_view path) {
  if (!kWindows) return !path.empty() && path.front() == '/' ? 1 : 0;
  if (path.size() >= kDriveRootLength && IsDriveLetter(path[0]) && path[1] == ':' &&
      IsSeparator(path[2])) {
    return kDriveRootLength;
  }
  if (path.size() > kShareLeaderLength && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // The server's name, its separator, the share's name and the separator after it.
    std::size_t at = kShareLeaderLength;
    for (int names = 0; names < 2; ++names) {
      const std::size_t start = at;
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (at == start) return 0;
      // "\\server" alone is no path; "\\server\share" is the share's root.
      if (at == path.size()) return names == 1 ? at : 0;
      ++at;
    }
    return at;
  }
  return 0;
}

}  // namespace

bool IsAbsolutePath(const std::string& path) { return RootLength(path) > 0; }

std::string FolderOfPath(const std::string& path) {
  const std::size_t root = RootLength(path);
  if (root == 0) return std::string();
  std::size_t end = path.size();
  // A separator at the end names the folder itself: its folder is the one above.
  while (end > root && IsSeparator(path[end - 1])) --end;
  while (end > root && !IsSeparator(path[end - 1])) --end;
  if (end == root && end == path.size()) return std::string();  // the root itself
  while (end > root && IsSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

}  // namespace velmora::platform
