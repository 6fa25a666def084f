/*
 * Removes one pair of surrounding double quotes when the Windows rule applies, chosen by the build
 * or the caller.
 */
#include "platform/typed_path.h"

namespace velmora::platform {

namespace {

constexpr char kQuote = '"';
constexpr std::size_t kQuotePair = 2;

}  // namespace

std::string PathAsTypedOn(std::string_view text, bool windows) {
  // A lone quote is both front and back; the size test keeps it whole.
  if (windows && text.size() > kQuotePair && text.front() == kQuote && text.back() == kQuote) {
    text.remove_prefix(1);
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string PathAsTyped(std::string_view text) {
#ifdef _WIN32
  return PathAsTypedOn(text, true);
#else
  return PathAsTypedOn(text, false);
#endif
}

}  // namespace velmora::platform
