/*
 * Checks how a path is judged absolute and cut down to its folder, and which folder is reported
 * for documents. The path cases are chosen per platform because the same text reads differently:
 * C:\data\ip.dat is absolute on Windows and relative elsewhere. On Windows the documents folder
 * only has to exist; elsewhere the lookup is steered through HOME and XDG_CONFIG_HOME, which
 * belong to the whole process and are restored when the test ends.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/platform/temp_folder.h"

namespace velmora::platform {
namespace {

struct FolderCase {
  const char* path;
  // Tells apart the two reasons for an empty folder: a root is absolute with nothing above it, a
  // relative path is not absolute at all.
  bool absolute;
  const char* folder;  // empty: none
};

TEST(UserFolders, FolderOfAnAbsolutePathAsTheSystemReadsIt) {
  const FolderCase cases[] = {
#ifdef _WIN32
      {R"(C:\data\ip.dat)", true, R"(C:\data)"},
      {"C:/data/ip.dat", true, "C:/data"},
      {R"(C:\data\\ip.dat)", true, R"(C:\data)"},
      {R"(C:\ip.dat)", true, R"(C:\)"},
      {R"(C:\data\)", true, R"(C:\)"},  // a folder's folder is the one above
      {R"(C:\)", true, ""},
      {R"(\\server\share\ip.dat)", true, R"(\\server\share\)"},
      {R"(\\server\share)", true, ""},
      {R"(\\server)", false, ""},
      {R"(\data\ip.dat)", false, ""},  // on the current drive
      {"C:ip.dat", false, ""},
      {"ip.dat", false, ""},
      {"\"C:\\data\\ip.dat\"", false, ""},  // the typist's quotes: PathAsTyped removes them
      {"D:\\数据\\源.dat", true, "D:\\数据"},
#else
      {"/data/ip.dat", true, "/data"},
      {"/data//ip.dat", true, "/data"},
      {"/ip.dat", true, "/"},
      {"/data/", true, "/"},
      {"/", true, ""},
      {R"(/a\b/c.dat)", true, R"(/a\b)"},  // a backslash is part of a name here
      {R"(C:\data\ip.dat)", false, ""},
      {"data/ip.dat", false, ""},
      {"/数据/源.dat", true, "/数据"},
#endif
      {"", false, ""},
  };
  for (const FolderCase& c : cases) {
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
  }
}

#ifdef _WIN32
TEST(UserFolders, DocumentsFolderIsTheShells) {
  const std::string documents = DocumentsFolder();
  // Stops here on an empty result, so that the next check asks about a real path.
  ASSERT_FALSE(documents.empty());
  EXPECT_EQ(FactsOfFile(documents).kind, FileKind::kFolder) << documents;
}
#else
// Sets an environment variable for the length of a test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    // A variable that was unset is removed again, since unset and empty are different states.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Not copied: the name must outlive this object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolders, DocumentsFolderIsTheXdgOneWhenItExistsElseHome) {
  testing::TempFolder home;
  testing::TempFolder elsewhere;
  // Declared after the folders, so the variables are restored before the folders they name are
  // removed.
  const ScopedVariable home_variable("HOME", home.path().string());
  const ScopedVariable config_variable("XDG_CONFIG_HOME", (home.path() / "config").string());
  std::filesystem::create_directories(home.path() / "config");
  // Only this folder exists under home; Documents is never made, so the case naming it falls back
  // to home.
  std::filesystem::create_directories(home.path() / "文档");
  const std::string dirs = (home.path() / "config" / "user-dirs.dirs").string();
  struct Case {
    const char* what;
    std::optional<std::string> lines;  // none: no user-dirs.dirs
    std::string documents;
  };
  const Case cases[] = {
      {"no user-dirs.dirs", std::nullopt, home.path().string()},
      {"under home",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n",
       (home.path() / "文档").string()},
      {"absolute", "  XDG_DOCUMENTS_DIR=\"" + elsewhere.path().string() + "\"\r\n",
       elsewhere.path().string()},
      {"named but missing", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", home.path().string()},
      {"relative, which the file may not name", "XDG_DOCUMENTS_DIR=\"文档\"\n",
       home.path().string()},
      {"without quotes", "XDG_DOCUMENTS_DIR=$HOME/文档\n", home.path().string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's file; removing a missing one is no error, as in the first round.
    std::filesystem::remove(dirs);
    if (c.lines) testing::WriteFile(dirs, *c.lines);
    EXPECT_EQ(DocumentsFolder(), c.documents);
  }
}
#endif

}  // namespace
}  // namespace velmora::platform
