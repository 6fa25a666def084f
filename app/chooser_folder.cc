#include "app/chooser_folder.h"

#include <optional>

#include "platform/files.h"
#include "platform/user_folders.h"

namespace velmora::app {

namespace {

// The identity of an existing folder, or none for anything else, however it fails.
std::optional<platform::FileIdentity> FolderIdentity(const std::string& path) {
  if (!platform::IsAbsolutePath(path)) return std::nullopt;
  try {
    const platform::FileFacts facts = platform::FactsOfFile(path);
    if (facts.kind != platform::FileKind::kFolder) return std::nullopt;
    return facts.identity;
  } catch (const platform::FileError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string ChooserFolder(const std::string& box_path, const std::string& last_chosen) {
  std::optional<platform::FileIdentity> program;
  try {
    program = FolderIdentity(platform::ProgramFolder());
  } catch (const platform::FileError&) {
  }
  const auto usable = [&program](const std::string& folder) {
    const std::optional<platform::FileIdentity> identity = FolderIdentity(folder);
    return identity && identity != program;
  };
  // A folder in the box is the folder; anything else is looked for in its folder.
  const std::string box_folder =
      FolderIdentity(box_path) ? box_path : platform::FolderOfPath(box_path);
  const std::string candidates[] = {box_folder, last_chosen, platform::DocumentsFolder()};
  for (const std::string& folder : candidates) {
    if (usable(folder)) return folder;
  }
  return std::string();
}

}  // namespace velmora::app
