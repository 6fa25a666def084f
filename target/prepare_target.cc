#include "target/prepare_target.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "jet/database.h"
#include "platform/files.h"
#include "platform/test_pause.h"
#include "source/stream.h"

namespace velmora {

namespace {

// The first four bytes of every Jet database file, set at the start of the copy.
constexpr std::array<std::uint8_t, 4> kHeadPatch = {0x00, 0x01, 0x00, 0x00};
// The four bytes set at the end of the copy, after the head patch.
constexpr std::array<std::uint8_t, 4> kTailPatch = {0x01, 0x00, 0x00, 0x00};

// The stream is opened with no source, mode 0 (unspecified) and options -1 (unspecified) and
// an empty user name and password; our stream takes none of these, so they are implied.

void PatchAt(std::vector<std::uint8_t>& buffer, std::size_t position,
             const std::array<std::uint8_t, 4>& bytes, const std::string& template_path) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t at = position + i;
    if (at >= buffer.size()) {
      throw TargetFailure("template " + template_path + " holds " + std::to_string(buffer.size()) +
                          " bytes, too few to patch byte " + std::to_string(at));
    }
    buffer[at] = bytes[i];
  }
}

}  // namespace

std::string TemplatePath() {
  return platform::ProgramFolder() + platform::PathSeparator() + kTemplateFileName;
}

void PrepareTarget(ReadingState& state, const std::string& target_path,
                   const std::string& template_path) {
  Stream& stream = *state.SourceStream;
  stream.SetMode(Stream::kModeReadWrite);
  stream.SetType(Stream::kTypeBinary);
  stream.Open();
  stream.LoadFromFile(template_path);
  stream.SetPosition(0);
  stream.Read(stream.Size(), state.ByteBuffer);
  stream.Close();

  std::vector<std::uint8_t>& buffer = state.ByteBuffer;
  PatchAt(buffer, 0, kHeadPatch, template_path);
  // Positions n-4 .. n-1; for a buffer of under four bytes the head patch has failed already.
  PatchAt(buffer, buffer.size() - kTailPatch.size(), kTailPatch, template_path);

  // Written under the name of the engine's transaction copy and only then given the target's
  // name, so that the target's name never holds a file cut short: what a kill leaves under the
  // copy's name, the next start and the engine's next open remove.
  const std::string temporary = jet::Database::TransactionCopyPath(target_path);
  if (temporary.empty()) throw TargetFailure("the target " + target_path + " names no file");
  bool created = false;
  try {
    platform::NewFileWriter copy(temporary);
    created = true;
    copy.Write(buffer.data(), buffer.size());
    // The target is complete on disk before it has its name, and so before the engine opens it.
    copy.Sync();
    copy.Close();
    platform::PauseForTesting("template");
    platform::RenameWithoutReplacing(temporary, target_path);
  } catch (...) {
    // Only the copy made here is removed; a file that took the target's name meanwhile stays.
    if (created) {
      try {
        platform::RemoveFile(temporary);
      } catch (const platform::FileError&) {
      }
    }
    throw;
  }
}

}  // namespace velmora
