#include "platform/windows_file_path.h"

#include <windows.h>

#include <string_view>

#include "platform/windows_text.h"

namespace velmora::platform {
namespace {

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedSharePrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kNtPrefix = L"\\??\\";
constexpr std::wstring_view kSharePrefix = L"\\\\";  // "\\server\share\..." once full

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

// Paths that the system takes as they are, whatever their length.
bool IsVerbatim(const std::wstring& path) {
  return StartsWith(path, kExtendedPrefix) || StartsWith(path, kDevicePrefix) ||
         StartsWith(path, kNtPrefix);
}

// GetFullPathNameW's result; empty when it fails.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n counts the terminating zero when the buffer was too small
  }
}

}  // namespace

std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (IsVerbatim(path)) return path;
  const std::wstring full = FullPath(path);
  if (full.empty() || IsVerbatim(full)) return full;
  if (StartsWith(full, kSharePrefix)) {
    return std::wstring(kExtendedSharePrefix) + full.substr(kSharePrefix.size());
  }
  return std::wstring(kExtendedPrefix) + full;
}

bool TryFilePath(const std::string& path, std::wstring& wide) {
  if (!TryWide(path, wide)) return false;
  if (wide.empty() || IsVerbatim(wide)) return true;
  // The limit counts the terminating zero; a relative path is limited by its full path.
  if (wide.size() < MAX_PATH && FullPath(wide).size() < MAX_PATH) return true;
  const std::wstring extended = ExtendedLengthPath(wide);
  if (!extended.empty()) wide = extended;
  return true;
}

}  // namespace velmora::platform
