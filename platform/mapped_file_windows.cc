// Windows mapping of a whole file: a read-only section and one view of it. The handles are
// closed once the view exists; the view keeps the file open, shared as the file services
// share a file they read (others may read, write and delete it), and while the view exists
// the system refuses to shorten the file, so a mapping is never damaged.
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/windows_file_path.h"
#include "platform/windows_text.h"

namespace velmora::platform {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD error) {
  throw FileError(what + " " + path + ": " + SystemMessage(error));
}

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  if (!TryFilePath(path, wide)) Fail("cannot open", path, ERROR_NO_UNICODE_TRANSLATION);
  return wide;
}

// Closes a handle when the scope ends.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE handle) : handle_(handle) {}
  ~HandleCloser() { CloseHandle(handle_); }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

MappedFile::MappedFile(const std::string& path) {
  const std::wstring wide = Wide(path);
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it is refused as what it
    // is, not as a file that may not be read.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw FileError("cannot open " + path + ": not a regular file");
    }
    Fail("cannot open", path, error);
  }
  const HandleCloser close_file(file);
  // Pipes, consoles and devices are no files to map.
  if (GetFileType(file) != FILE_TYPE_DISK)
    throw FileError("cannot open " + path + ": not a regular file");
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) Fail("cannot open", path, GetLastError());
  if ((information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    throw FileError("cannot open " + path + ": not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) Fail("cannot open", path, GetLastError());
  if (size.QuadPart == 0) return;  // a section of no bytes cannot be made
  if (static_cast<unsigned long long>(size.QuadPart) > static_cast<SIZE_T>(-1))
    Fail("cannot map", path, ERROR_NOT_ENOUGH_MEMORY);

  const HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (section == nullptr) Fail("cannot map", path, GetLastError());
  const HandleCloser close_section(section);
  // The size taken before the section: should the file have shrunk in between, the view
  // cannot be made and the open fails, rather than reading past the end.
  void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size.QuadPart));
  if (view == nullptr) Fail("cannot map", path, GetLastError());
  data_ = static_cast<const std::uint8_t*>(view);
  size_ = size.QuadPart;
}

bool MappedFile::Damaged() const { return false; }

void MappedFile::Release() noexcept {
  if (data_ == nullptr) return;
  UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace velmora::platform
