/*
 * Finds the documents folder in the user's XDG configuration, falling back to the home folder.
 * Home is settled first, because it both locates the default configuration and replaces $HOME in
 * the value read. A configuration that cannot be read, or a value that is no folder, leads to the
 * fallback.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/user_folders.h"

namespace velmora::platform {

namespace {

constexpr std::string_view kDocumentsKey = "XDG_DOCUMENTS_DIR=";
constexpr std::string_view kHomeVariable = "$HOME";

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty or relative HOME is passed over for the user database's entry.
  if (home != nullptr && home[0] == '/') return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : std::string();
}

bool IsFolder(const std::string& path) {
  try {
    // The empty text that stands for "none named" stops here, before any file is looked up.
    return !path.empty() && FactsOfFile(path).kind == FileKind::kFolder;
  } catch (const FileError&) {
    return false;
  }
}

// The documents folder that user-dirs.dirs names: a line XDG_DOCUMENTS_DIR="$HOME/..." or
// "/...", as the file's own rules allow; the empty text when it names none.
std::string NamedDocumentsFolder(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string folder =
      config != nullptr && config[0] == '/' ? std::string(config) : home + "/.config";
  std::string lines;
  try {
    lines = ReadWholeFile(folder + "/user-dirs.dirs");
  } catch (const FileError&) {
    return std::string();
  }
  std::string_view rest = lines;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline empties rest, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, kDocumentsKey.size()) != kDocumentsKey) continue;
    line.remove_prefix(kDocumentsKey.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    // One quote alone would match both ends; the length test keeps size() - 2 from wrapping.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
    line = line.substr(1, line.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;  // an escaped character stands for itself
      value.push_back(line[i]);
    }
    // With home /home/u, $HOME/Docs becomes /home/u/Docs.
    if (value.compare(0, kHomeVariable.size(), kHomeVariable) == 0) {
      value = home + value.substr(kHomeVariable.size());
    }
    // A relative value is passed over and the search goes on; the first absolute one wins.
    if (!value.empty() && value.front() == '/') return value;
  }
  return std::string();
}

}  // namespace

std::string DocumentsFolder() {
  const std::string home = HomeFolder();
  if (home.empty()) return std::string();
  const std::string documents = NamedDocumentsFolder(home);
  return IsFolder(documents) ? documents : home;
}

}  // namespace velmora::platform
