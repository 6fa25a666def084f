// velmora-convert against a hostile user: a target that is the source, the template or its own
// lock file, a target, lock file or transaction copy that is a folder, a device, a FIFO or a
// symbolic link, is refused before anything is touched; names as long as the system allows
// convert; two runs on one target never destroy each other's work. FIFOs, device nodes,
// symbolic links and the longest names are made where POSIX makes them; the rest holds on
// Windows too.
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jet/ado.h"
#include "jet/database.h"
#include "jet/lock_file.h"
#include "platform/files.h"
#include "target/prepare_target.h"
#include "tests/convert/source_fixture.h"
#include "tests/support/fresh_target.h"
#include "tests/support/mdb_oracle.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ExpectReadersAgree;
using testing::ProcessResult;
using testing::RunProcess;
using testing::ScratchFolder;

constexpr char kTable[] = "IPTABLE";
#ifdef _WIN32
constexpr char kProgramName[] = "velmora-convert.exe";
#else
constexpr char kProgramName[] = "velmora-convert";
#endif

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string TwoRangeSource() {
  return testing::SourceFixture{{{0, u"CN", u"x"}, {1000, u"CN", u"y"}}}.Build();
}

const std::vector<testing::OracleRow> kTwoRangeRows = {
    {"0", "0.0.0.0", "999", "0.0.3.231", "CN", "x"},
    {"1000", "0.0.3.232", "4294967295", "255.255.255.255", "CN", "y"},
};

// Everything under root, links not followed: kind, permissions and the content of regular
// files and links (the program's own, large, by its size). Two equal snapshots mean nothing
// was created, removed or changed.
std::map<std::string, std::string> Snapshot(const fs::path& root, const std::string& program) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    std::error_code gone;
    const fs::file_status status = fs::symlink_status(entry.path(), gone);
    if (gone) continue;
    std::string facts = std::to_string(static_cast<int>(status.type())) + " " +
                        std::to_string(static_cast<int>(status.permissions())) + " ";
    if (fs::path(path) == fs::path(program)) {
      facts += std::to_string(fs::file_size(entry.path()));
    } else if (fs::is_regular_file(status)) {
      facts += testing::ReadFileBytes(path);
    } else if (fs::is_symlink(status)) {
      facts += fs::read_symlink(entry.path()).string();
    }
    entries[path] = facts;
  }
  return entries;
}

// The entries that differ between two snapshots, by name only: the contents can be large.
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, facts] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      changed.push_back("removed " + path);
    } else if (now->second != facts) {
      changed.push_back("changed " + path);
    }
  }
  for (const auto& [path, facts] : after) {
    if (before.count(path) == 0) changed.push_back("created " + path);
  }
  return changed;
}

// A copy of velmora-convert with a template of its own beside it, so that a run that harmed
// its template could not harm the one the other tests use.
class StartSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin_);
    fs::copy_file(fs::path(platform::ProgramFolder()) / kProgramName, program_);
    fs::copy_file(TemplatePath(), template_);
    testing::WriteFileBytes(source_, TwoRangeSource());
  }

  ProcessResult Convert(const std::string& source, const std::string& target) {
    return RunProcess({program_, source, target});
  }

  ScratchFolder folder_;
  std::string bin_ = folder_.File("bin");
  std::string program_ = (fs::path(bin_) / kProgramName).string();
  std::string template_ = (fs::path(bin_) / "qelIP.tpl").string();
  std::string source_ = folder_.File("s.dat");
};

TEST_F(StartSafetyTest, StartsThatWouldTouchAnotherFileAreRefusedAndChangeNothing) {
  const std::string victim = folder_.File("victim.txt");
  const std::string sub = folder_.File("sub");
  testing::WriteFileBytes(victim, "another file");
  fs::permissions(victim, fs::perms::owner_read, fs::perm_options::replace);
  fs::create_directory(sub);
  testing::WriteFileBytes(folder_.File("ip.ldb"), TwoRangeSource());
  // The copy's name is derived from the target's, so a test can put something in its way.
  const auto copy_of = [](const std::string& target) {
    return jet::Database::TransactionCopyPath(target);
  };

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string source;
    std::string target;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"target is its own lock file", nullptr, source_, folder_.File("out.ldb"), "own lock file"},
      {"target is its own lock file in other letters", nullptr, source_, folder_.File("out.LDB"),
       "own lock file"},
      {"lock file is the source", nullptr, folder_.File("ip.ldb"), folder_.File("ip.mdb"),
       "is the source"},
      {"target is the source", nullptr, source_, source_, "is the source"},
      {"target is the source spelled through a folder", nullptr, source_,
       folder_.File("sub/../s.dat"), "is the source"},
      {"target is the source spelled with a dot", nullptr, source_, folder_.File("./s.dat"),
       "is the source"},
      {"target is a hard link to the source",
       [&] { fs::create_hard_link(source_, folder_.File("alias.mdb")); }, source_,
       folder_.File("alias.mdb"), "is the source"},
      {"target is the template", nullptr, source_, template_, "is the template"},
      {"target is the template spelled with a dot", nullptr, source_, bin_ + "/./qelIP.tpl",
       "is the template"},
      {"lock file is a hard link to the template",
       [&] { fs::create_hard_link(template_, folder_.File("t.ldb")); }, source_,
       folder_.File("t.mdb"), "is the template"},
      {"target is a folder", nullptr, source_, sub, "is a folder"},
      {"lock file is a folder", [&] { fs::create_directory(folder_.File("f.ldb")); }, source_,
       folder_.File("f.mdb"), "is a folder"},
      {"lock file is somebody's notes",
       [&] { testing::WriteFileBytes(folder_.File("n.ldb"), "my notes"); }, source_,
       folder_.File("n.mdb"), "not a lock file"},
      {"transaction copy is a folder",
       [&] { fs::create_directory(copy_of(folder_.File("d.mdb"))); }, source_,
       folder_.File("d.mdb"), "is a folder"},
#ifdef _WIN32
      {"target is the source in other letters", nullptr, source_, folder_.File("S.DAT"),
       "is the source"},
      {"target is the null device", nullptr, source_, "NUL", "not a regular file"},
#else
      {"target is a FIFO", [&] { ASSERT_EQ(::mkfifo(folder_.File("pipe.mdb").c_str(), 0600), 0); },
       source_, folder_.File("pipe.mdb"), "not a regular file"},
      {"target is a link to a read-only file",
       [&] { fs::create_symlink(victim, folder_.File("link.mdb")); }, source_,
       folder_.File("link.mdb"), "symbolic link"},
      {"lock file is a link to a read-only file",
       [&] { fs::create_symlink(victim, folder_.File("l.ldb")); }, source_, folder_.File("l.mdb"),
       "symbolic link"},
      {"transaction copy is a link to a read-only file",
       [&] { fs::create_symlink(victim, copy_of(folder_.File("c.mdb"))); }, source_,
       folder_.File("c.mdb"), "symbolic link"},
      {"transaction copy is a FIFO",
       [&] { ASSERT_EQ(::mkfifo(copy_of(folder_.File("p.mdb")).c_str(), 0600), 0); }, source_,
       folder_.File("p.mdb"), "not a regular file"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.arrange) c.arrange();
    const auto before = Snapshot(folder_.Path(), program_);
    const ProcessResult result = Convert(c.source, c.target);
    EXPECT_EQ(result.exit_code, 1) << result.out;
    EXPECT_TRUE(Contains(result.err, c.reason)) << result.err;
    EXPECT_EQ(result.out, "");  // no run: no completion text
    EXPECT_EQ(Changes(before, Snapshot(folder_.Path(), program_)), std::vector<std::string>{});
  }
  // The template is unharmed: a normal run still works.
  const ProcessResult result = Convert(source_, folder_.File("fine.mdb"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  ExpectReadersAgree(folder_.File("fine.mdb"), kTable, kTwoRangeRows);
}

#ifndef _WIN32
// As root, /dev/null itself would be removed and replaced: a device node made here stands in
// for it. Making one takes a privilege that an ordinary user lacks; the test then has nothing
// to show.
TEST_F(StartSafetyTest, DeviceTargetIsRefused) {
  const std::string device = folder_.File("null.mdb");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no privilege to make a device node";
  }
  const ProcessResult result = Convert(source_, device);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.err, "not a regular file")) << result.err;
  struct stat st {};
  ASSERT_EQ(::lstat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

#endif

TEST_F(StartSafetyTest, SourceThatIsNoRegularFileIsRefusedWithoutWaiting) {
#ifdef _WIN32
  const std::vector<std::string> sources = {"NUL"};
#else
  const std::string fifo = folder_.File("pipe.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> sources = {fifo, "/dev/null"};
#endif
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const ProcessResult result = Convert(source, folder_.File("t.mdb"));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.err, "not a regular file")) << result.err;
    EXPECT_FALSE(fs::exists(folder_.File("t.mdb")));
  }
}

// A stale lock file (whole 64-byte records, nobody holding it) is taken over and removed.
TEST_F(StartSafetyTest, StaleLockFileBesideAMissingTargetIsTakenOver) {
  const jet::Bytes record = jet::LockRecord("another computer");
  const std::string stale(record.begin(), record.end());
  testing::WriteFileBytes(folder_.File("t.ldb"), stale + stale);
  const ProcessResult result = Convert(source_, folder_.File("t.mdb"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(fs::exists(folder_.File("t.ldb")));
  ExpectReadersAgree(folder_.File("t.mdb"), kTable, kTwoRangeRows);
}

// A lock file that another program holds is that program's: a start is refused as in use and
// changes nothing of it, not even its read-only attribute, nor of the old target.
TEST_F(StartSafetyTest, AHeldReadOnlyLockFileIsLeftAsItIs) {
  const std::string target = folder_.File("t.mdb");
  const std::string lock = folder_.File("t.ldb");
  testing::WriteFileBytes(target, "old target");
  std::unique_ptr<platform::HeldFile> held = platform::HeldFile::TryHold(lock);
  ASSERT_NE(held, nullptr);
  const jet::Bytes record = jet::LockRecord("another computer");
  held->Rewrite(record.data(), record.size());
  fs::permissions(lock, fs::perms::owner_read, fs::perm_options::replace);
  const auto before = Snapshot(folder_.Path(), program_);

  const ProcessResult result = Convert(source_, target);
  EXPECT_EQ(result.exit_code, 1) << result.out;
  EXPECT_TRUE(Contains(result.err, "in use")) << result.err;
  EXPECT_EQ(Changes(before, Snapshot(folder_.Path(), program_)), std::vector<std::string>{});
  EXPECT_EQ(fs::status(lock).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_TRUE(platform::IsLockedByConnection(lock));  // still held, by this test alone
  fs::permissions(lock, fs::perms::owner_write, fs::perm_options::add);
  held->RemoveAndRelease();
}

#ifndef _WIN32
// Every name the system takes converts, into a new target and over an old one: the longest
// file name, and paths one byte short of the system's limit. The lock file's name is as long
// as the target's; the transaction copy's, 25 bytes, must fit too, beside a shorter name as
// beside a longer one.
TEST_F(StartSafetyTest, LongestNamesAndPathsConvert) {
  // A path of PATH_MAX - 1 bytes (PATH_MAX counts the terminating NUL) ending in name, in
  // folders of its own under first.
  const auto path_at_limit = [&](const std::string& first, const std::string& name) {
    constexpr std::size_t kFolderName = 200;
    std::string deep = folder_.File(first);
    std::size_t left = PATH_MAX - 1 - deep.size() - 1 - name.size();
    while (left > kFolderName + 2) {
      deep += "/" + std::string(kFolderName, 'f');
      left -= kFolderName + 1;
    }
    deep += "/" + std::string(left - 1, 'g');
    fs::create_directories(deep);
    return deep + "/" + name;
  };
  fs::create_directory(folder_.File("name"));
  const std::vector<std::string> targets = {
      folder_.File("name/" + std::string(NAME_MAX - 4, 'n') + ".mdb"),
      path_at_limit("long", std::string(60, 'd') + ".mdb"),
      path_at_limit("short", "t.mdb"),
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target.substr(0, 80) + "... (" + std::to_string(target.size()) + " bytes)");
    ASSERT_LE(target.size(), static_cast<std::size_t>(PATH_MAX - 1));
    for (const char* run : {"new target", "old target replaced"}) {
      SCOPED_TRACE(run);
      const ProcessResult result = Convert(source_, target);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(testing::ReadWithMdbtools(target, kTable).rows, kTwoRangeRows);
      EXPECT_FALSE(fs::exists(jet::LockFilePath(target)));
      EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(target).parent_path()),
                              fs::directory_iterator()),
                1);  // the target alone: no copy left beside it
    }
  }
}
#endif

// Run A is in the middle of its commit, at the moment the finished copy is about to replace
// the target, when run B starts on the same target: B is refused at once, and A's rows are in
// the target when A is done.
TEST_F(StartSafetyTest, ASecondRunDuringACommitIsRefusedAsInUse) {
  const std::string target = folder_.File("t.mdb");
  testing::PrepareFreshTarget(target, template_);
  ProcessResult second;
  jet::SetCommitPauseForTesting([&] { second = Convert(source_, target); });
  {
    jet::Connection connection;
    connection.Open(jet::BuildConnectionString(target));
    jet::Recordset rows;
    rows.Open("select * from IPTABLE T0", connection, 1, 3, 1);
    connection.BeginTrans();
    rows.AddNew();
    rows.Fields("StartIPNum").SetValue(jet::Currency{0});
    rows.Fields("StartIPText").SetValue(u"0.0.0.0");
    rows.Fields("EndIPNum").SetValue(jet::Currency{4294967295LL * 10000});
    rows.Fields("EndIPText").SetValue(u"255.255.255.255");
    rows.Fields("Country").SetValue(u"A");
    rows.Fields("Local").SetValue(u"a");
    rows.Update();
    EXPECT_NO_THROW(connection.CommitTrans());
    EXPECT_TRUE(connection.IsOpen());
  }
  jet::SetCommitPauseForTesting(nullptr);
  EXPECT_EQ(second.exit_code, 1) << second.out;
  EXPECT_TRUE(Contains(second.err, "in use")) << second.err;
  ExpectReadersAgree(target, kTable, {{"0", "0.0.0.0", "4294967295", "255.255.255.255", "A", "a"}});
  EXPECT_FALSE(fs::exists(jet::LockFilePath(target)));
}

// Two runs started together on one target: whichever order they meet in, a run that exits 0
// has its rows in the target, and one that loses says that the target is in use.
TEST_F(StartSafetyTest, RunsStartedTogetherNeverSpoilEachOther) {
  constexpr int kRounds = 12;
  std::vector<testing::FixtureRange> ranges;
  for (int i = 0; i < 20000; ++i)
    ranges.push_back({static_cast<std::uint32_t>(i) * 256, u"CN", u"x"});
  testing::WriteFileBytes(source_, testing::SourceFixture{ranges}.Build());
  const std::string target = folder_.File("qel-shared.mdb");
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ProcessResult a;
    ProcessResult b;
    std::thread other([&] { b = Convert(source_, target); });
    a = Convert(source_, target);
    other.join();
    for (const ProcessResult* run : {&a, &b}) {
      if (run->exit_code != 0) {
        EXPECT_EQ(run->exit_code, 1);
        EXPECT_TRUE(Contains(run->err, "in use")) << run->err;
      }
    }
    EXPECT_TRUE(a.exit_code == 0 || b.exit_code == 0) << a.err << b.err;
    EXPECT_EQ(testing::ReadWithMdbtools(target, kTable).rows.size(), ranges.size());
  }
}

}  // namespace
}  // namespace velmora
