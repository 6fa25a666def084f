// A path as the user typed or pasted it, before it names a file. Windows Explorer's "Copy as
// path" wraps a path in double quotes, which can never be part of a Windows file name; on
// other systems '"' is an ordinary character of a name, so a path stays exactly as typed.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

// On Windows, text without one pair of surrounding double quotes, when it has them (and is
// more than the pair); elsewhere, and for any other text, text unchanged. Nothing else is
// trimmed or changed.
std::string PathAsTyped(std::string_view text);

// The same rule for a given system, so that both sides are tested on each.
std::string PathAsTypedOn(std::string_view text, bool windows);

}  // namespace velmora::platform
