// UTF-8 and UTF-16 at the edge of the Windows API, and the system's own words for an error.
// Above the platform layer every text is UTF-8; only the calls into Windows see UTF-16.
// Windows builds only.
#pragma once

#include <windows.h>

#include <string>

namespace velmora::platform {

// The UTF-8 form of length UTF-16 units (-1: up to the terminating zero, which is dropped);
// the empty text when there is nothing to convert.
std::string Narrow(const wchar_t* text, int length);

// The UTF-16 form of a UTF-8 text; false, with wide emptied, for text that is not UTF-8.
bool TryWide(const std::string& text, std::wstring& wide);

// The system's message for an error code, without its line break, and the code itself.
std::string SystemMessage(DWORD error);

}  // namespace velmora::platform
