// velmora-gensource [--ranges N] [--seed S] OUT.dat: writes a generated source database.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arguments.h"
#include "platform/files.h"
#include "platform/running_mark.h"
#include "tools/gensource/generator.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: velmora-gensource [--ranges N] [--seed S] OUT.dat\n"
    "Writes a realistic IP location database of N ranges (default 600000, at least 2, at\n"
    "most 290 million; in large ones ranges share records, as those of one place would),\n"
    "the same for the same seed (default 1). OUT.dat must not exist.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// Succeeds when the whole text is one number that fits. stoull stops at the first character it
// can't use, so "12x" gives 12 with used at 2 and is refused by the size check. A leading minus is
// refused beforehand because stoull would wrap "-1" to the largest unsigned value. An overflowing
// number throws and comes back as false.
bool ParseNumber(const char* text, unsigned long long& value) {
  try {
    std::size_t used = 0;
    const std::string s(text);
    if (s.empty() || s[0] == '-') return false;
    value = std::stoull(s, &used);
    return used == s.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  const velmora::platform::CommandLine args(argc, argv);
  if (args.AnswerHelpOrVersion("velmora-gensource", kUsage)) return 0;
  velmora::gensource::Options options;
  std::string out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    unsigned long long value = 0;
    // An option whose value is absent or not a number fails this test and falls to the branches
    // below.
    if ((arg == "--ranges" || arg == "--seed") && i + 1 < args.size() &&
        ParseNumber(args[i + 1].c_str(), value)) {
      // The cap at 2^40 keeps the cast to a signed count from turning negative. It lies far above
      // what WriteSource accepts, so a huge count still ends in its exception.
      if (arg == "--ranges")
        options.ranges = static_cast<std::int64_t>(std::min<unsigned long long>(value, 1ull << 40));
      else
        options.seed = value;
      ++i;
    } else if (!arg.empty() && !args.IsOption(i) && out.empty()) {
      out = args.Path(i);
    } else {
      return Usage();
    }
  }
  // A count below 2 is wrong usage and exits with 2, while one too large is left to WriteSource
  // and exits with 1.
  if (out.empty() || options.ranges < 2) return Usage();
  try {
    velmora::platform::NewFileWriter writer(out);
    velmora::gensource::WriteSource(
        options, [&](std::string_view piece) { writer.Write(piece.data(), piece.size()); });
    writer.Close();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "velmora-gensource: %s\n", failure.what());
    return kExitFailure;
  }
  return 0;
}
