// Texts are UTF-8 everywhere in the program; the Windows API wants UTF-16. These two are the
// only crossing, used right at the calls.
#pragma once

#include <string>
#include <string_view>

namespace velmora::app::win32 {

// Invalid UTF-8 becomes U+FFFD, as the system's own conversion does.
std::wstring Wide(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view utf16);

}  // namespace velmora::app::win32
