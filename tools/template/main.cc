// velmora-make-template OUT: writes the empty database the program ships as qelIP.tpl.
// Run by the build; exits 1 with a message if the file cannot be built or written.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/template_builder.h"
#include "platform/running_mark.h"

namespace {

constexpr int kExitUsage = 2;
constexpr char kUsage[] = "usage: velmora-make-template OUT\n";

}  // namespace

int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  const std::string out = argc == 2 ? argv[1] : "";
  if (out == "--help" || out == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option is never taken for the file to write: a mistyped flag must not leave a file
  // named after it.
  if (out.empty() || out[0] == '-') {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string partial = out + ".partial";
  try {
    const std::vector<std::uint8_t> bytes = jet::BuildTemplate();
    {
      std::ofstream file(partial, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      file.close();
      if (!file) throw std::runtime_error("cannot write " + partial);
    }
    // Replace in one step, so that a failed run never leaves a half template behind (the
    // old file goes first: rename does not replace on Windows).
    std::remove(out.c_str());
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
      throw std::runtime_error("cannot rename " + partial + " to " + out);
    }
  } catch (const std::exception& e) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "velmora-make-template: %s\n", e.what());
    return 1;
  }
  return 0;
}
