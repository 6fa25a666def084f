#include "platform/test_pause.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velmora::platform {

namespace {

constexpr char kPauseVariable[] = "VELMORA_PAUSE_AT";

}  // namespace

void PauseForTesting(std::string_view moment) {
  static const char* const asked = std::getenv(kPauseVariable);
  if (asked == nullptr || moment != asked) return;
  std::fprintf(stderr, "paused at %s\n", asked);
  std::fflush(stderr);
  // The test kills us in here, or interrupts us and then closes our input; an interrupt that
  // breaks off the read is not the end of the input.
  while (true) {
    errno = 0;
    if (std::fgetc(stdin) != EOF) continue;
    if (!std::ferror(stdin) || errno != EINTR) break;
    std::clearerr(stdin);
  }
}

}  // namespace velmora::platform
