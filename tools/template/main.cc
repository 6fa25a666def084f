// velmora-make-template OUT: writes the empty database the program ships as qelIP.tpl.
// Run by the build; exits 1 with a message if the file cannot be built or written.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "jet/template_builder.h"
#include "platform/arguments.h"
#include "platform/files.h"
#include "platform/running_mark.h"
#include "target/range_table.h"

namespace {

constexpr int kExitUsage = 2;
constexpr char kUsage[] =
    "usage: velmora-make-template OUT\n"
    "Writes the empty database that every conversion copies (qelIP.tpl) to OUT, replacing\n"
    "it in one step.\n";

// Writes bytes to path in one step: a failed or killed run never leaves a half file there.
void WriteWhole(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  const std::string partial = path + ".partial";
  // Left by a run that was killed.
  if (velmora::platform::FactsOfName(partial).kind == velmora::platform::FileKind::kRegular) {
    velmora::platform::RemoveFile(partial);
  }
  bool created = false;
  try {
    velmora::platform::NewFileWriter file(partial);
    created = true;
    file.Write(bytes.data(), bytes.size());
    file.Sync();
    file.Close();
    velmora::platform::ReplaceDurableFile(partial, path);
  } catch (const std::exception&) {
    // Only the partial file made here is removed: what had its name before (a link, say) stays.
    if (created) {
      try {
        velmora::platform::RemoveFile(partial);
      } catch (const std::exception&) {
        // The failure thrown on is the one to report.
      }
    }
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  const velmora::platform::CommandLine args(argc, argv);
  if (args.AnswerHelpOrVersion("velmora-make-template", kUsage)) return 0;
  if (args.size() != 2 || args[1].empty() || args.IsOption(1)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  try {
    WriteWhole(jet::BuildTemplate(velmora::range_table::Shape()), args.Path(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-make-template: %s\n", e.what());
    return 1;
  }
  return 0;
}
