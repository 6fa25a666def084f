// Windows mapping of a whole file: a read-only section and one view of it. The handles are
// closed once the view exists; the view keeps the file open, shared as the file services
// share a file they read (others may read, write and delete it). While the view exists the
// system refuses to shorten the file, but a page that cannot be read (the file lies on a
// share or a removable drive that went away, or the disk fails) raises an in-page error in
// the read that needs it. A vectored exception handler answers one inside our views: it puts
// zero pages in place of the whole view, at the same addresses, and marks the mapping
// damaged; the read then runs again and finds zeros. Any other exception goes on to the
// handlers after ours. The table of views is guarded by a lock that the handler takes too: it
// runs as ordinary code on the faulting thread, which never faults while it holds the lock.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/windows_file_path.h"
#include "platform/windows_text.h"

namespace velmora::platform {
namespace {

// Views alive at once that a fault can mend; the program holds one or two.
constexpr int kGuards = 64;
constexpr ULONG kCallFirst = 1;    // AddVectoredExceptionHandler: before other handlers
constexpr DWORD kFaultKindAt = 0;  // ExceptionInformation: read, write or execute
constexpr ULONG_PTR kFaultRead = 0;
constexpr DWORD kFaultAddressAt = 1;   // ExceptionInformation: the address that was read
constexpr DWORD kFaultParameters = 2;  // an in-page error carries at least this many

struct Guard {
  std::uintptr_t begin = 0;  // 0 while no view holds the entry
  std::uintptr_t end = 0;    // past the view's last byte
  bool zeros = false;        // zero pages stand in for the view: released with VirtualFree
  bool lost = false;         // unmapped, and nothing could stand in for it
  std::atomic<bool> damaged{false};
};

SRWLOCK guards_lock = SRWLOCK_INIT;
Guard guards[kGuards];
PVOID handler = nullptr;  // installed with the first view, kept for the process's life

// Replaces the view with zero pages at its addresses; false when it cannot.
bool Mend(Guard& guard) {
  void* view = reinterpret_cast<void*>(guard.begin);
  if (!UnmapViewOfFile(view)) return false;
  void* zeros =
      VirtualAlloc(view, guard.end - guard.begin, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
  if (zeros != view) {
    // Another thread's allocation took the addresses in the meantime.
    if (zeros != nullptr) VirtualFree(zeros, 0, MEM_RELEASE);
    guard.lost = true;
    return false;
  }
  guard.zeros = true;
  guard.damaged.store(true, std::memory_order_release);
  return true;
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->NumberParameters < kFaultParameters) return EXCEPTION_CONTINUE_SEARCH;
  // Wine reports such a page as an access violation. On Windows no read inside a live view is
  // one, so taking it for a lost page there changes nothing; a write never is one.
  const bool lost_page = record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR ||
                         (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
                          record->ExceptionInformation[kFaultKindAt] == kFaultRead);
  if (!lost_page) return EXCEPTION_CONTINUE_SEARCH;
  const auto address = static_cast<std::uintptr_t>(record->ExceptionInformation[kFaultAddressAt]);
  LONG result = EXCEPTION_CONTINUE_SEARCH;
  AcquireSRWLockExclusive(&guards_lock);
  for (Guard& guard : guards) {
    if (guard.begin == 0 || address < guard.begin || address >= guard.end) continue;
    // Mended already by another thread's fault on the same view: the read finds zeros now.
    if (guard.zeros || (!guard.lost && Mend(guard))) result = EXCEPTION_CONTINUE_EXECUTION;
    break;
  }
  ReleaseSRWLockExclusive(&guards_lock);
  return result;
}

// Enters the view at [begin, end) in the table, installing the handler first; -1 when the
// table is full, or the handler cannot be installed.
int Register(std::uintptr_t begin, std::uintptr_t end) {
  int entry = -1;
  AcquireSRWLockExclusive(&guards_lock);
  if (handler == nullptr) handler = AddVectoredExceptionHandler(kCallFirst, OnException);
  for (int i = 0; handler != nullptr && i < kGuards; ++i) {
    Guard& guard = guards[i];
    if (guard.begin != 0) continue;
    guard.begin = begin;
    guard.end = end;
    guard.zeros = false;
    guard.lost = false;
    guard.damaged.store(false, std::memory_order_release);
    entry = i;
    break;
  }
  ReleaseSRWLockExclusive(&guards_lock);
  return entry;
}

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
  const auto bytes = static_cast<SIZE_T>(size.QuadPart);
  void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, bytes);
  if (view == nullptr) Fail("cannot map", path, GetLastError());
  const auto begin = reinterpret_cast<std::uintptr_t>(view);
  guard_ = Register(begin, begin + bytes);
  if (guard_ < 0) {
    UnmapViewOfFile(view);
    throw FileError("cannot map " + path + ": too many files are mapped at once");
  }
  data_ = static_cast<const std::uint8_t*>(view);
  size_ = size.QuadPart;
}

bool MappedFile::Damaged() const {
  // The reads the caller made before asking are not moved past the question: a fault they met
  // is mended, and told, by the handler on this very thread.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return guard_ >= 0 && guards[guard_].damaged.load(std::memory_order_acquire);
}

void MappedFile::Forget(std::int64_t offset, std::int64_t size) const {
  const std::int64_t begin = std::max<std::int64_t>(0, offset);
  const std::int64_t end = std::min(offset + size, size_);
  if (data_ == nullptr || begin >= end) return;
  // Unlocking pages that are not locked takes them out of the working set; the call reports
  // that they were not locked, which is the point.
  VirtualUnlock(const_cast<std::uint8_t*>(data_) + begin, static_cast<SIZE_T>(end - begin));
}

void MappedFile::Release() noexcept {
  if (data_ == nullptr) return;
  void* view = const_cast<std::uint8_t*>(data_);
  if (guard_ >= 0) {
    AcquireSRWLockExclusive(&guards_lock);
    Guard& guard = guards[guard_];
    if (guard.zeros) {
      VirtualFree(view, 0, MEM_RELEASE);
    } else if (!guard.lost) {
      UnmapViewOfFile(view);
    }
    guard.begin = 0;
    ReleaseSRWLockExclusive(&guards_lock);
  } else {
    UnmapViewOfFile(view);
  }
  data_ = nullptr;
  size_ = 0;
  guard_ = -1;
}

}  // namespace velmora::platform
