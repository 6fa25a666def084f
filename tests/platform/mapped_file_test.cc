// The mapped file: the bytes are the file's own pages (a change written to the file shows
// through the mapping, so nothing was copied), an empty file maps to nothing, what is not a
// regular file is refused at once, and a file that shrinks under the mapping never crashes
// the reader: the lost pages read as zeros and the mapping says it was damaged.
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tests/platform/temp_folder.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteFile;

constexpr std::size_t kPage = 4096;

std::string Bytes(const MappedFile& file) {
  return std::string(reinterpret_cast<const char*>(file.Data()),
                     static_cast<std::size_t>(file.Size()));
}

// Overwrites one byte of the file in place, through the standard library.
void Overwrite(const fs::path& path, std::size_t at, char byte) {
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(at));
  out.put(byte);
  out.close();
  ASSERT_TRUE(out) << "cannot overwrite " << path;
}

class MappedFileTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(MappedFileTest, MapsTheFilesOwnPages) {
  std::string content(3 * kPage + 5, 'a');
  content.back() = 'z';
  WriteFile(folder_.path() / "source.dat", content);
  MappedFile file(folder_.File("source.dat"));
  EXPECT_EQ(Bytes(file), content);
  EXPECT_FALSE(file.Damaged());

  // What is written to the file afterwards is seen through the mapping: it is no copy.
  Overwrite(folder_.path() / "source.dat", 2 * kPage, 'X');
  EXPECT_EQ(file.Data()[2 * kPage], 'X');

  // Moving hands the mapping over; the moved-from file holds nothing.
  MappedFile moved(std::move(file));
  EXPECT_EQ(moved.Size(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(file.Size(), 0);  // a moved-from file holds nothing
  EXPECT_EQ(file.Data(), nullptr);
}

// Pages a reader is done with leave its memory but read as before, whatever range it names.
TEST_F(MappedFileTest, ForgottenPagesReadAsBefore) {
  std::string content;
  for (std::size_t i = 0; i < 8 * kPage + 100; ++i)
    content.push_back(static_cast<char>('a' + i % 26));
  WriteFile(folder_.path() / "index.dat", content);
  MappedFile file(folder_.File("index.dat"));
  ASSERT_EQ(Bytes(file), content);
  const std::int64_t size = file.Size();
  const auto page = static_cast<std::int64_t>(kPage);
  const std::pair<std::int64_t, std::int64_t> ranges[] = {
      {page, 4 * page}, {1, page}, {0, size}, {size - 10, 1000}, {-page, 2 * page}, {0, 0}};
  for (const auto& [offset, length] : ranges) {
    file.Forget(offset, length);
    EXPECT_EQ(Bytes(file), content) << offset << " " << length;
  }
  EXPECT_FALSE(file.Damaged());
  MappedFile().Forget(0, page);  // holds no file: nothing to forget
}

TEST_F(MappedFileTest, AnEmptyFileMapsToNoBytes) {
  WriteFile(folder_.path() / "empty.dat", "");
  MappedFile file(folder_.File("empty.dat"));
  EXPECT_EQ(file.Size(), 0);
  EXPECT_FALSE(file.Damaged());
}

TEST_F(MappedFileTest, RefusesWhatIsNotARegularFileAtOnce) {
  fs::create_directory(folder_.path() / "folder");
  // Each path, and whether it names something that is there but no regular file.
  std::vector<std::pair<std::string, bool>> paths = {{folder_.File("folder"), true},
                                                     {folder_.File("missing.dat"), false}};
#ifdef _WIN32
  paths.emplace_back("NUL", true);
#else
  paths.emplace_back("/dev/null", true);
  // Opening a pipe for reading waits for a writer unless it is refused first.
  ASSERT_EQ(::mkfifo(folder_.File("pipe").c_str(), 0600), 0);
  paths.emplace_back(folder_.File("pipe"), true);
#endif
  for (const auto& [path, there] : paths) {
    SCOPED_TRACE(path);
    try {
      MappedFile file(path);
      ADD_FAILURE() << "mapped";
    } catch (const FileError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      EXPECT_EQ(what.find("not a regular file") != std::string::npos, there) << what;
    }
  }
}

TEST_F(MappedFileTest, AFileThatShrinksUnderTheMappingReadsAsZerosAndIsDamaged) {
  const fs::path path = folder_.path() / "shrinking.dat";
  WriteFile(path, std::string(4 * kPage, 'a'));
  MappedFile file(testing::Utf8(path));
  EXPECT_EQ(file.Data()[kPage], 'a');  // a page in use before the file shrinks

  std::error_code refused;
  fs::resize_file(path, kPage / 2, refused);
  if (refused) {
    // Windows refuses to shorten a file while it is mapped: nothing is lost.
    EXPECT_EQ(file.Data()[3 * kPage], 'a');
    EXPECT_FALSE(file.Damaged());
    return;
  }
  EXPECT_EQ(file.Data()[0], 'a');  // still in the file
  EXPECT_FALSE(file.Damaged());
  EXPECT_EQ(file.Data()[3 * kPage + 7], 0);  // lost: a zero stands in for it
  EXPECT_TRUE(file.Damaged());
  EXPECT_EQ(file.Data()[kPage], 0);  // an earlier lost page faults later, and reads as zero
  EXPECT_EQ(file.Size(), static_cast<std::int64_t>(4 * kPage));

  // A mapping made afterwards is whole again.
  MappedFile again(testing::Utf8(path));
  EXPECT_EQ(again.Size(), static_cast<std::int64_t>(kPage / 2));
  EXPECT_FALSE(again.Damaged());
}

#ifdef _WIN32
// What the system raises when a read of a mapped page cannot be served: a file on a share or a
// removable drive that went away. Raised here as the system raises it, for a read at address.
void RaiseInPageError(const void* address) {
  constexpr ULONG_PTR kRead = 0;
  constexpr ULONG_PTR kDeviceNotConnected = 0xC000009D;  // the cause, an NTSTATUS
  const ULONG_PTR information[] = {kRead, reinterpret_cast<ULONG_PTR>(address),
                                   kDeviceNotConnected};
  RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, information);
}

int passed_on = 0;  // in-page errors that reached the handler after ours

LONG CALLBACK CatchInPageError(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR)
    return EXCEPTION_CONTINUE_SEARCH;
  ++passed_on;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// An in-page error inside a view is answered with zeros for the whole view, which is then
// damaged; one elsewhere, or in a view of another file, is none of ours and goes on to the
// handlers after ours.
TEST_F(MappedFileTest, AnInPageErrorInAViewReadsAsZerosAndIsDamaged) {
  WriteFile(folder_.path() / "gone.dat", std::string(3 * kPage, 'a'));
  WriteFile(folder_.path() / "other.dat", std::string(kPage, 'b'));
  MappedFile file(folder_.File("gone.dat"));
  const MappedFile other(folder_.File("other.dat"));
  ASSERT_EQ(file.Data()[kPage], 'a');

  RaiseInPageError(file.Data() + kPage + 5);
  EXPECT_TRUE(file.Damaged());
  EXPECT_EQ(file.Data()[kPage + 5], 0);  // the read that faulted finds a zero
  EXPECT_EQ(file.Data()[0], 0);          // and so does every other in the view
  EXPECT_EQ(file.Data()[3 * kPage - 1], 0);
  EXPECT_EQ(file.Size(), static_cast<std::int64_t>(3 * kPage));
  EXPECT_FALSE(other.Damaged());
  EXPECT_EQ(other.Data()[0], 'b');

  const PVOID after_ours = AddVectoredExceptionHandler(0, CatchInPageError);
  ASSERT_NE(after_ours, nullptr);
  const int elsewhere = 0;
  RaiseInPageError(&elsewhere);
  RemoveVectoredExceptionHandler(after_ours);
  EXPECT_EQ(passed_on, 1);
  EXPECT_FALSE(other.Damaged());

  file = MappedFile();  // the zero pages are given back as the view would be
  const MappedFile again(folder_.File("gone.dat"));
  EXPECT_FALSE(again.Damaged());
  EXPECT_EQ(again.Data()[kPage], 'a');
}
#endif

#ifndef _WIN32
// The handler mends only the faults of its own mappings. A SIGBUS that a process sends, and a
// fault in a mapping that is not ours, still end the program as they would without it (under
// the sanitizers, with their report); had the handler swallowed one, the child would go on and
// exit 0.
TEST_F(MappedFileTest, BusErrorsThatAreNotOursStillEndTheProgram) {
  const fs::path path = folder_.path() / "two_pages.dat";
  WriteFile(path, std::string(2 * kPage, 'a'));
  const std::string name = testing::Utf8(path);
  const auto ended = [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); };

  EXPECT_EXIT(
      {
        MappedFile ours(name);
        ::kill(::getpid(), SIGBUS);
        std::_Exit(0);
      },
      ended, "");
  EXPECT_EXIT(
      {
        MappedFile ours(name);
        const int fd = ::open(name.c_str(), O_RDWR);
        void* other = ::mmap(nullptr, 2 * kPage, PROT_READ, MAP_SHARED, fd, 0);
        if (fd < 0 || other == MAP_FAILED || ::ftruncate(fd, 0) != 0) std::_Exit(0);
        const volatile char lost = static_cast<const char*>(other)[kPage];
        static_cast<void>(lost);
        std::_Exit(0);
      },
      ended, "");
}
#endif

}  // namespace
}  // namespace velmora::platform
