// POSIX mapping of a whole file. Every live mapping is entered in a fixed table that the
// SIGBUS handler reads: a fault inside one of them (the file shrank under it, or the disk could
// not give a page) is mended by mapping zero pages over the rest of it, and the mapping is
// marked damaged; any other fault, and a SIGBUS that a process sent, goes on to the action
// that was there before, so that the program ends as it would have without the handler. The
// table is fixed and lock-free, as a signal handler needs: a mapping claims a free entry, then
// publishes its bounds.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/path_calls_posix.h"

namespace velmora::platform {
namespace {

// Mappings alive at once that a fault can mend; the program holds one or two.
constexpr int kGuards = 64;
constexpr std::uintptr_t kFree = 0;  // an entry's begin while no mapping holds it

struct Guard {
  std::atomic<bool> taken{false};  // claimed by a mapping, which may not have published yet
  std::atomic<std::uintptr_t> begin{kFree};
  std::atomic<std::uintptr_t> end{0};  // past the mapping's last page
  std::atomic<bool> damaged{false};
};

// Read by the handler, which may take no lock.
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::uintptr_t>::is_always_lock_free);

Guard guards[kGuards];
struct sigaction previous_bus_action;

// First asked for before any mapping is entered in the table, so the handler never starts it.
std::uintptr_t PageSize() {
  static const std::uintptr_t size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// Replaces the pages of the mapping from the faulting one to its end with zero pages.
bool Mend(Guard& guard, std::uintptr_t address) {
  const std::uintptr_t page = address & ~(PageSize() - 1);
  const std::uintptr_t end = guard.end.load(std::memory_order_acquire);
  void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (zeros == MAP_FAILED) return false;
  guard.damaged.store(true, std::memory_order_release);
  return true;
}

// The action that was there before our handler, for a signal that is not ours.
void PassOn(int signal, siginfo_t* info, void* context) {
  if ((previous_bus_action.sa_flags & SA_SIGINFO) != 0) {
    previous_bus_action.sa_sigaction(signal, info, context);
    return;
  }
  if (previous_bus_action.sa_handler == SIG_IGN) {
    if (info->si_code <= 0) return;  // a sent signal that was ignored stays ignored
    // A fault cannot be ignored: run again, the read would fault for ever.
  } else if (previous_bus_action.sa_handler != SIG_DFL) {
    previous_bus_action.sa_handler(signal);
    return;
  }
  // The default action, which ends the process. The signal is blocked while its handler runs,
  // so raised again it takes effect as soon as the handler returns, whether a fault or another
  // process sent it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int interrupted_errno = errno;  // the interrupted code may be about to read it
  // Only a fault that the system raised has an address; one a process sent has none.
  if (info->si_code > 0) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guard& guard : guards) {
      const std::uintptr_t begin = guard.begin.load(std::memory_order_acquire);
      if (begin != kFree && address >= begin &&
          address < guard.end.load(std::memory_order_acquire)) {
        if (Mend(guard, address)) {  // the faulting read runs again and finds zeros
          errno = interrupted_errno;
          return;
        }
        break;
      }
    }
  }
  PassOn(signal, info, context);
  errno = interrupted_errno;
}

void InstallBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previous_bus_action) != 0)
      throw FileError(std::string("cannot watch mapped files: ") + std::strerror(errno));
  });
}

// Claims a free entry for the mapping at [begin, end); -1 when all are taken.
int Register(std::uintptr_t begin, std::uintptr_t end) {
  for (int i = 0; i < kGuards; ++i) {
    Guard& guard = guards[i];
    if (guard.taken.exchange(true, std::memory_order_acq_rel)) continue;
    // The end is set before the begin is published, so a handler that sees the begin sees it.
    guard.end.store(end, std::memory_order_release);
    guard.damaged.store(false, std::memory_order_release);
    guard.begin.store(begin, std::memory_order_release);
    return i;
  }
  return -1;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw FileError(what + " " + path + ": " + std::strerror(error));
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
  // Non-blocking: opening a pipe for reading would otherwise wait for a writer.
  const int fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) Fail("cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    Fail("cannot open", path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("cannot open " + path + ": not a regular file");
  }
  if (st.st_size == 0) {
    ::close(fd);
    return;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  const int error = errno;
  ::close(fd);  // the mapping keeps the file
  if (view == MAP_FAILED) Fail("cannot map", path, error);

  const auto begin = reinterpret_cast<std::uintptr_t>(view);
  const std::uintptr_t end = begin + ((size + PageSize() - 1) & ~(PageSize() - 1));
  try {
    InstallBusHandler();
  } catch (...) {
    ::munmap(view, size);
    throw;
  }
  guard_ = Register(begin, end);
  if (guard_ < 0) {
    ::munmap(view, size);
    throw FileError("cannot map " + path + ": too many files are mapped at once");
  }
  data_ = static_cast<const std::uint8_t*>(view);
  size_ = static_cast<std::int64_t>(size);
}

bool MappedFile::Damaged() const {
  // The reads the caller made before asking are not moved past the question: a fault they met
  // is mended, and told, by the handler on this very thread.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return guard_ >= 0 && guards[guard_].damaged.load(std::memory_order_acquire);
}

void MappedFile::Forget(std::int64_t offset, std::int64_t size) const {
  const auto page = static_cast<std::int64_t>(PageSize());
  const std::int64_t begin = std::max<std::int64_t>(0, (offset + page - 1) / page * page);
  const std::int64_t end = std::min(offset + size, size_) / page * page;
  if (data_ == nullptr || begin >= end) return;
  // The mapping is shared and read-only: its pages are the file's, and leave without a write.
  ::madvise(const_cast<std::uint8_t*>(data_) + begin, static_cast<std::size_t>(end - begin),
            MADV_DONTNEED);
}

void MappedFile::Release() noexcept {
  if (data_ == nullptr) return;
  // The entry goes first: once unmapped, the addresses may go to a mapping that is not ours.
  if (guard_ >= 0) guards[guard_].begin.store(kFree, std::memory_order_release);
  ::munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_));
  if (guard_ >= 0) guards[guard_].taken.store(false, std::memory_order_release);
  data_ = nullptr;
  size_ = 0;
  guard_ = -1;
}

}  // namespace velmora::platform
