// The engine through its ADO-like layer: rows written under the row protocol, read back by
// the independent readers and passed by the consistency check; transactions that leave the
// file untouched unless committed; the lock and the lock file; clear failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/ado.h"
#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/lock_file.h"
#include "jet/template_builder.h"
#include "jet/transaction.h"
#include "platform/files.h"
#include "target/range_table.h"
#include "tests/jet/test_tables.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/realistic_ranges.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;
using velmora::testing::Dotted;
using velmora::testing::IpTableRows;
using Range = velmora::testing::RealisticRange;

// Highest IPv4 address, 2^32 - 1, held in 64 bits because times kScale it becomes 42949672950000.
// Currency counts in ten-thousandths, so the number 1 is written as 10000.
constexpr std::int64_t kTop = 4294967295;
constexpr std::int64_t kScale = 10000;

// Only jet errors are caught; another exception type goes through and fails the test. When f
// succeeds, the empty string returned makes the caller's search for a phrase fail too.
std::string ExpectMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

// The row protocol of the range table writer: end and save the pending row, begin the next.
class RangeWriter {
 public:
  explicit RangeWriter(const std::string& path) {
    connection.Open(BuildConnectionString(path), "", "", Connection::kConnectUnspecified);
    rows.Open("select * from IPTABLE T0", connection, Recordset::kOpenKeyset,
              Recordset::kLockOptimistic, Recordset::kCmdText);
    connection.BeginTrans();
  }
  // A range's end is known only when the next one starts, so the pending row stays open between
  // calls: Add closes it at r.start - 1, MoveNext saves it, AddNew begins the new one. BOF is true
  // only before the first AddNew on an empty table; with rows already there it is false at once
  // and End would fail for want of a row being added. The writer therefore needs an empty table.
  void Add(const Range& r) {
    if (!rows.BOF()) {
      End(r.start - 1);
      rows.MoveNext();
    }
    rows.AddNew();
    rows.Fields("StartIPNum").SetValue(Currency{r.start * kScale});
    const std::string dotted = Dotted(r.start);
    rows.Fields("StartIPText").SetValue(std::u16string(dotted.begin(), dotted.end()));
    rows.Fields("Country").SetValue(r.country);
    rows.Fields("Local").SetValue(r.local);
  }
  // Closes the last range at the top address, since no later start does it, and then commits. Left
  // out, the whole transaction is dropped when the writer goes out of scope.
  void Finish() {
    rows.Fields("EndIPNum").SetValue(Currency{kTop * kScale});
    rows.Fields("EndIPText").SetValue(u"255.255.255.255");
    rows.Update();
    connection.CommitTrans();
  }
  void End(std::int64_t end) {
    rows.Fields("EndIPNum").SetValue(Currency{end * kScale});
    const std::string dotted = Dotted(end);
    rows.Fields("EndIPText").SetValue(std::u16string(dotted.begin(), dotted.end()));
  }

  // Members are destroyed in reverse order, so rows goes before the connection it was opened on.
  Connection connection;
  Recordset rows;
};

void ExpectConsistent(const std::string& path) {
  for (const std::string& p : CheckDatabase(path)) ADD_FAILURE() << path << ": " << p;
}

enum class Fixture { kTemplate, kMinimal };

// Runs its tests on two databases, one built by BuildTemplate and one by WriteMinimalDatabase, in
// a scratch folder that holds nothing but target.mdb at the start. Tests rely on that:
// FolderEntries shows whether a lock file or transaction copy was left behind.
class EngineTest : public ::testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    // GoogleTest appends the parameter's name to the test name, so the two runs of a test do not
    // share a folder.
    folder_ =
        testing::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path_ = (folder_ / "target.mdb").string();
    MakeDatabase(path_);
  }
  void TearDown() override {
    // Lifts the limit set by ADatabaseFullFailureCommitsNothing; left in place it would hit the
    // tests that run after it in this process.
    SetPageLimitForTesting(0);
    fs::remove_all(folder_);
  }
  void MakeDatabase(const std::string& path) const {
    if (GetParam() == Fixture::kTemplate) {
      const std::vector<std::uint8_t> bytes = BuildTemplate(velmora::range_table::Shape());
      WriteFile(path, std::string(bytes.begin(), bytes.end()));
    } else {
      testing::WriteMinimalDatabase(path);
    }
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_))
      names.push_back(e.path().filename().string());
    // The order of a directory_iterator is unspecified, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  std::string path_;
};

TEST_P(EngineTest, CommittedRowsAreWhatEveryReaderSees) {
  // The texts mix the stored forms: empty, full 255-character columns of both plain and
  // compressible characters, one Latin-1 accent, Cyrillic, and two letters, too short for
  // compression to pay. In the last pair the first row ends at 16777215, one below its start.
  const std::vector<Range> ranges = {
      {0, u"保留地址", u""},
      {256, u"广东省深圳市", u"电信"},
      {65536, std::u16string(255, u'国'), std::u16string(255, u'x')},
      {16777216, u"C\u00F4te d'Ivoire", u"\u0420\u043E\u0441\u0441\u0438\u044F"},
      {16777216, u"", u"ab"},  // same start: the previous row ends below its own start
  };
  {
    // The writer's scope ends before the checks, which closes the connection; the readers then see
    // the file as committed, and its lock file is gone.
    RangeWriter writer(path_);
    for (const Range& r : ranges) writer.Add(r);
    writer.Finish();
  }
  velmora::testing::ExpectReadersAgree(path_, "IPTABLE", IpTableRows(ranges));
  ExpectConsistent(path_);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"target.mdb"});
}

TEST_P(EngineTest, OneRowSpansTheWholeAddressSpace) {
  {
    RangeWriter writer(path_);
    writer.Add({0, u"", u""});
    writer.Finish();
  }
  velmora::testing::ExpectReadersAgree(path_, "IPTABLE",
                                       {{"0", "0.0.0.0", "4294967295", "255.255.255.255", "", ""}});
  ExpectConsistent(path_);
}

TEST_P(EngineTest, ReleasingAnOpenTransactionLeavesTheFileAsItWas) {
  const std::string before = ReadFile(path_);
  {
    RangeWriter writer(path_);
    for (int i = 0; i < 3000; ++i) writer.Add({i * 256, u"国家", u"地区"});
    // Update saves the last row too, so all 3000 are written and only the commit is missing. The
    // changes sit in a copy beside the database, which is why the original can stay byte for byte
    // the same and the copy has to vanish afterwards.
    writer.rows.Update();
    EXPECT_TRUE(fs::exists(Database::TransactionCopyPath(path_)));
  }
  EXPECT_EQ(ReadFile(path_), before);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"target.mdb"});
}

TEST_P(EngineTest, ASecondTransactionAppendsToTheFirst) {
  std::vector<Range> ranges;
  for (int i = 0; i < 2000; ++i) ranges.push_back({i * 1000, u"甲", u"乙"});
  {
    Connection c;
    c.Open(BuildConnectionString(path_));
    Recordset rs;
    rs.Open("SELECT * FROM [IPTABLE]", c, Recordset::kOpenKeyset, Recordset::kLockOptimistic,
            Recordset::kCmdText);
    // Both rounds go through one row set: it must go on working after the first commit has put a
    // new file in place. Round 0 writes rows 0 to 999, round 1 rows 1000 to 1999.
    for (int round = 0; round < 2; ++round) {
      c.BeginTrans();
      for (int i = round * 1000; i < (round + 1) * 1000; ++i) {
        rs.AddNew();
        const Range& r = ranges[static_cast<std::size_t>(i)];
        const std::int64_t end =
            i + 1 < 2000 ? ranges[static_cast<std::size_t>(i) + 1].start - 1 : kTop;
        rs.Fields("startipnum").SetValue(Currency{r.start * kScale});
        const std::string s = Dotted(r.start);
        rs.Fields("STARTIPTEXT").SetValue(std::u16string(s.begin(), s.end()));
        rs.Fields("EndIPNum").SetValue(Currency{end * kScale});
        const std::string e = i + 1 < 2000 ? Dotted(end) : "255.255.255.255";
        rs.Fields("EndIPText").SetValue(std::u16string(e.begin(), e.end()));
        rs.Fields("Country").SetValue(r.country);
        rs.Fields("Local").SetValue(r.local);
        rs.Update();
      }
      c.CommitTrans();
    }
  }
  velmora::testing::ExpectReadersAgree(path_, "IPTABLE", IpTableRows(ranges));
  ExpectConsistent(path_);
}

TEST_P(EngineTest, RowsSavedOutsideATransactionAreCommittedAtOnce) {
  Connection c;
  c.Open(BuildConnectionString(path_));
  Recordset rs;
  rs.Open("select * from IPTABLE", c, Recordset::kOpenKeyset, Recordset::kLockOptimistic,
          Recordset::kCmdText);
  rs.AddNew();
  rs.Fields("StartIPNum").SetValue(Currency{5000});  // 0.5: currency keeps its decimals
  rs.Fields("EndIPNum").SetValue(Currency{-kScale});
  // No transaction is open, so Update has to commit by itself. The connection stays open while the
  // readers run, which rules out that closing it wrote the row.
  rs.Update();
  // Sound as a file, though no range a run would write.
  velmora::testing::ExpectReadersAgree(
      path_, "IPTABLE",
      {{"0.5000", velmora::testing::kNullValue, "-1", velmora::testing::kNullValue,
        velmora::testing::kNullValue, velmora::testing::kNullValue}},
      {"of IPTABLE: null in StartIPText, EndIPText, Country, Local",
       "StartIPNum 0.5 is not a whole number", "ends at -1, not at 4294967295"});
  ExpectConsistent(path_);
}

TEST_P(EngineTest, ADatabaseFullFailureCommitsNothing) {
  // A row takes over 440 bytes, 400 of them for the 200 plain characters, so eight or nine fit on
  // a page and 40 pages run out after a few hundred rows, far short of 100000.
  SetPageLimitForTesting(40);
  const std::string before = ReadFile(path_);
  {
    RangeWriter writer(path_);
    const std::string message = ExpectMessage([&] {
      for (int i = 0; i < 100000; ++i) writer.Add({i, std::u16string(200, u'满'), u""});
    });
    EXPECT_NE(message.find("database is full"), std::string::npos) << message;
  }
  EXPECT_EQ(ReadFile(path_), before);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"target.mdb"});
}

TEST_P(EngineTest, AnOpenConnectionHoldsTheFileAndKeepsJetsLockFile) {
  const std::string lock = LockFilePath(path_);
  EXPECT_EQ(lock.substr(lock.size() - 10), "target.ldb");
  // What a killed connection leaves: its lock file, of whole records, and its copy.
  const Bytes stale = LockRecord("another computer");
  WriteFile(lock, std::string(stale.begin(), stale.end()) + std::string(64, '\0'));
  WriteFile(Database::TransactionCopyPath(path_), "stale copy");
  {
    Connection c;
    c.Open(BuildConnectionString(path_));
    EXPECT_TRUE(IsDatabaseHeld(path_));
    EXPECT_FALSE(fs::exists(Database::TransactionCopyPath(path_)));
    const std::string record = ReadFile(lock);
    // The stale file was longer than this, so 64 bytes show that its content was replaced and not
    // added to or overwritten in part.
    ASSERT_EQ(record.size(), 64u);
    // Within the 64 bytes the computer name has the first 32, and the user name begins at 32.
    EXPECT_EQ(record.substr(32, 6), std::string("Admin\0", 6));
    // Only as many characters as were stored are compared, because the computer's full name may be
    // longer than its field.
    EXPECT_EQ(record.substr(0, record.find('\0')),
              velmora::platform::ComputerName().substr(0, record.find('\0')));

    // Even a second connection in the same process is refused, and must be left closed rather than
    // half open.
    Connection other;
    const std::string message = ExpectMessage([&] { other.Open(BuildConnectionString(path_)); });
    EXPECT_NE(message.find("in use"), std::string::npos) << message;
    EXPECT_FALSE(other.IsOpen());

    // The lock survives a commit, which puts a new file in place.
    Recordset rs;
    // 1, 3 and 1 are the ADO values for a keyset cursor, optimistic locking and a command text,
    // the same choices RangeWriter makes by name.
    rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
    c.BeginTrans();
    rs.AddNew();
    rs.Fields("Local").SetValue(u"x");
    rs.Update();
    c.CommitTrans();
    EXPECT_TRUE(IsDatabaseHeld(path_));
    EXPECT_TRUE(fs::exists(lock));
    c.Close();
    EXPECT_FALSE(c.IsOpen());
  }
  EXPECT_FALSE(IsDatabaseHeld(path_));
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_FALSE(IsDatabaseHeld((folder_ / "missing.mdb").string()));
}

// The lock file is taken over only when it is one: anything else at its name stops the
// opening with a clear message and is left as it was, and so is a database that would be its
// own lock file.
TEST_P(EngineTest, WhatIsNoLockFileStopsTheOpeningAndIsLeftAlone) {
  const std::string lock = LockFilePath(path_);
  const std::string victim = (folder_ / "victim.txt").string();
  WriteFile(victim, "another file");
#ifndef _WIN32
  // With the victim read-only, an opening that followed the link and made its target writable
  // would show in the permission check at the end.
  fs::permissions(victim, fs::perms::owner_read, fs::perm_options::replace);
#endif
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {"notes", [&] { WriteFile(lock, "somebody's notes"); }, "not a lock file"},
      {"folder", [&] { fs::create_directory(lock); }, "is a folder"},
#ifndef _WIN32
      {"link", [&] { fs::create_symlink(victim, lock); }, "symbolic link"},
#endif
  };
  const std::string before = ReadFile(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    Connection connection;
    const std::string message =
        ExpectMessage([&] { connection.Open(BuildConnectionString(path_)); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_FALSE(IsDatabaseHeld(path_));
    // symlink_status looks at the link itself; exists(lock) alone would follow it to the victim.
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
    if (fs::is_regular_file(fs::symlink_status(lock))) {
      EXPECT_EQ(ReadFile(lock), "somebody's notes");
    }
    fs::remove_all(lock);
  }
  EXPECT_EQ(ReadFile(victim), "another file");
#ifndef _WIN32
  EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read);
#endif
  EXPECT_EQ(ReadFile(path_), before);

  const std::string own = (folder_ / "own.ldb").string();
  // The content is a good database, so the name alone is the cause of the refusal: the lock file
  // of own.ldb would also be own.ldb.
  WriteFile(own, before);
  Connection connection;
  const std::string message = ExpectMessage([&] { connection.Open(BuildConnectionString(own)); });
  EXPECT_NE(message.find("would be the database itself"), std::string::npos) << message;
  EXPECT_EQ(ReadFile(own), before);
}

// A lock file that another connection holds is that connection's: neither an opening nor a
// start's hold changes anything of it, its read-only attribute included.
TEST_P(EngineTest, ALockFileHeldElsewhereIsNeverChanged) {
  const std::string lock = LockFilePath(path_);
  // Holds the lock file without a Connection, in the role of a holder elsewhere; an ASSERT follows
  // because the pointer is used right after.
  std::unique_ptr<velmora::platform::HeldFile> other = velmora::platform::HeldFile::TryHold(lock);
  ASSERT_NE(other, nullptr);
  const Bytes record = LockRecord("another computer");
  other->Rewrite(record.data(), record.size());
  // Write permission is taken away after the record is written, so that an opening which clears
  // the read-only attribute before it finds the file held is caught.
  fs::permissions(lock, fs::perms::owner_read, fs::perm_options::replace);

  Connection connection;
  const std::string message = ExpectMessage([&] { connection.Open(BuildConnectionString(path_)); });
  EXPECT_NE(message.find("in use"), std::string::npos) << message;
  EXPECT_THROW(HoldLockFile(path_, lock), InUseError);
  EXPECT_EQ(fs::status(lock).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(ReadFile(lock), std::string(record.begin(), record.end()));
  EXPECT_TRUE(IsDatabaseHeld(path_));
  // The permission comes back before the removal because Windows does not delete a read-only file.
  fs::permissions(lock, fs::perms::owner_write, fs::perm_options::add);
  other->RemoveAndRelease();
}

TEST_P(EngineTest, TheRowProtocolFailsClearly) {
  Connection c;
  c.Open(BuildConnectionString(path_));
  Recordset rs;
  rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
  c.BeginTrans();
  EXPECT_TRUE(rs.BOF());
  const auto set_text = [&](const char* field, std::u16string text) {
    return ExpectMessage([&] { rs.Fields(field).SetValue(text); });
  };
  EXPECT_NE(set_text("Country", u"x").find("no current row"), std::string::npos);
  EXPECT_NE(ExpectMessage([&] { rs.Update(); }).find("no row being added"), std::string::npos);
  EXPECT_NE(ExpectMessage([&] { rs.MoveNext(); }).find("no current row"), std::string::npos);
  EXPECT_NE(ExpectMessage([&] { rs.Fields("Nowhere"); }).find("no field named Nowhere"),
            std::string::npos);

  rs.AddNew();
  EXPECT_FALSE(rs.BOF());
  // A refused value leaves the row as it was and still open: the row saved below has Country "a"
  // and null in the fields whose values were refused.
  EXPECT_NE(set_text("StartIPText", u"255.255.255.2555").find("longer than the 15 characters"),
            std::string::npos);
  EXPECT_NE(set_text("Country", std::u16string(256, u'a')).find("longer than the 255 characters"),
            std::string::npos);
  EXPECT_NE(set_text("StartIPNum", u"1").find("does not take a text"), std::string::npos);
  EXPECT_NE(ExpectMessage([&] {
              rs.Fields("Country").SetValue(Currency{1});
            }).find("does not take a number"),
            std::string::npos);
  rs.Fields("Country").SetValue(u"a");
  rs.Update();
  // Update leaves the saved row as the current one, so the complaint differs from the one after
  // MoveNext, which moves past the end to no row at all.
  EXPECT_NE(set_text("Country", u"b").find("only a row being added"), std::string::npos);
  rs.AddNew();
  rs.Fields("Country").SetValue(u"b");
  rs.AddNew();  // saves "b" first
  rs.Fields("Country").SetValue(u"c");
  rs.MoveNext();  // saves "c"
  EXPECT_NE(set_text("Country", u"d").find("no current row"), std::string::npos);
  EXPECT_FALSE(rs.BOF());
  c.CommitTrans();
  rs.Close();
  EXPECT_NE(ExpectMessage([&] { rs.AddNew(); }).find("not open"), std::string::npos);
  c.Close();

  const std::string n = velmora::testing::kNullValue;
  const std::string nulls = "IPTABLE: null in StartIPNum, StartIPText, EndIPNum, EndIPText, Local";
  velmora::testing::ExpectReadersAgree(
      path_, "IPTABLE", {{n, n, n, n, "a", n}, {n, n, n, n, "b", n}, {n, n, n, n, "c", n}},
      {nulls, nulls, nulls});
  ExpectConsistent(path_);
}

TEST_P(EngineTest, RowSetsFailOnOtherStatementsTablesAndClosedConnections) {
  Connection c;
  c.Open(BuildConnectionString(path_));
  // The accepted form is "select * from", one table name, plain or in closed brackets, and at most
  // one alias. A column list, a condition, a second statement or an open bracket must be refused,
  // not ignored, or the caller would get rows it did not ask for.
  for (const char* source :
       {"select * from", "select Country from IPTABLE T0", "select * from IPTABLE T0 where 1",
        "delete from IPTABLE", "select * from IPTABLE; drop table IPTABLE",
        "select * from [IPTABLE", "select * from IPTABLE T0 T1", "select * from 'IPTABLE'"}) {
    Recordset rs;
    EXPECT_NE(ExpectMessage([&] { rs.Open(source, c, 1, 3, 1); }).find("not supported"),
              std::string::npos)
        << source;
    EXPECT_FALSE(rs.IsOpen());
  }
  Recordset rs;
  EXPECT_NE(ExpectMessage([&] {
              rs.Open("select * from NOTHERE T0", c, 1, 3, 1);
            }).find("no table named NOTHERE"),
            std::string::npos);
  EXPECT_NE(ExpectMessage([&] { rs.Open("select * from IPTABLE T0", c, 0, 3, 1); }).find("keyset"),
            std::string::npos);
  // Rows added to a table with indexes would be missing from those indexes, so AddNew refuses.
  // MSysObjects is tried on the template only.
  if (GetParam() == Fixture::kTemplate) {
    Recordset catalog;
    catalog.Open("select * from MSysObjects", c, 1, 3, 1);
    EXPECT_NE(ExpectMessage([&] { catalog.AddNew(); }).find("indexes"), std::string::npos);
  }

  // Case and repeated blanks do not matter, the table name included.
  rs.Open("Select  *  From  iptable  t0", c, 1, 3, 1);
  // Closes the connection under an open row set, which has to report that and not touch the
  // database any more.
  c.Close();
  EXPECT_NE(ExpectMessage([&] { rs.AddNew(); }).find("closed"), std::string::npos);
}

TEST(EngineRowSizeTest, ARowOverTheLimitIsRefusedAndTheRestStays) {
  const fs::path folder = testing::ScratchFolder("row_size");
  const std::string path = (folder / "wide.mdb").string();
  testing::WriteMinimalDatabase(path);
  {
    Connection c;
    c.Open(BuildConnectionString(path));
    Recordset rs;
    rs.Open("select * from WIDE", c, 1, 3, 1);
    c.BeginTrans();
    rs.AddNew();
    // 7 full columns of 510 bytes fit in 4060 with the row's own bytes; the 8th does not.
    const std::u16string full(255, u'\u4E2D');
    for (char16_t col = u'A'; col < u'A' + 7; ++col) {
      rs.Fields(std::string("T") + static_cast<char>(col)).SetValue(full);
    }
    EXPECT_NE(ExpectMessage([&] { rs.Fields("TH").SetValue(full); }).find("4060 bytes"),
              std::string::npos);
    // The refusal of TH leaves the row intact, so a short text still goes in and the row can be
    // saved.
    rs.Fields("TH").SetValue(u"short");
    rs.Update();
    c.CommitTrans();
  }
  const CheckReport report = CheckDatabaseReport(path);
  // problems.front() is evaluated only when the check fails, hence on a list that is not empty.
  EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  ASSERT_EQ(report.tables.size(), 3u);
  EXPECT_EQ(report.tables[2].name, "WIDE");
  EXPECT_EQ(report.tables[2].rows, 1u);
  fs::remove_all(folder);
}

// Rows of two tables in one transaction: each table fills its own pages, interleaved in the
// file, and both come out whole.
TEST(EngineTwoTablesTest, OneTransactionAppendsToBoth) {
  const fs::path folder = testing::ScratchFolder("two_tables");
  const std::string path = (folder / "two.mdb").string();
  testing::WriteMinimalDatabase(path);
  std::vector<Range> ranges;
  {
    Connection c;
    c.Open(BuildConnectionString(path));
    Recordset ip;
    ip.Open("select * from IPTABLE T0", c, 1, 3, 1);
    Recordset wide;
    wide.Open("select * from WIDE W", c, 1, 3, 1);
    c.BeginTrans();
    for (int i = 0; i < 3000; ++i) {
      // 1000 WIDE rows of 100 to 149 plain characters take at least 200 bytes apiece, which fills
      // well over the ten pages asked for below.
      if (i % 3 == 0) {  // WIDE first now and then, so that its pages start between IPTABLE's
        wide.AddNew();
        wide.Fields("TA").SetValue(std::u16string(100 + i % 50, u'宽'));
        wide.Update();
      }
      std::u16string country(1, u'甲');
      country.append(static_cast<std::size_t>(i % 40), u'乙');
      ranges.push_back({i * 1000LL, country, u""});
      ip.AddNew();
      ip.Fields("StartIPNum").SetValue(Currency{i * 1000LL * kScale});
      const std::string s = Dotted(i * 1000LL);
      ip.Fields("StartIPText").SetValue(std::u16string(s.begin(), s.end()));
      const std::int64_t end = i + 1 < 3000 ? (i + 1) * 1000LL - 1 : kTop;
      ip.Fields("EndIPNum").SetValue(Currency{end * kScale});
      const std::string e = i + 1 < 3000 ? Dotted(end) : "255.255.255.255";
      ip.Fields("EndIPText").SetValue(std::u16string(e.begin(), e.end()));
      ip.Fields("Country").SetValue(ranges.back().country);
      ip.Fields("Local").SetValue(u"");
      ip.Update();
    }
    c.CommitTrans();
  }
  const CheckReport report = CheckDatabaseReport(path);
  for (const std::string& p : report.problems) ADD_FAILURE() << p;
  ASSERT_EQ(report.tables.size(), 3u);
  EXPECT_EQ(report.tables[1].name, "IPTABLE");
  EXPECT_EQ(report.tables[1].rows, 3000u);
  EXPECT_EQ(report.tables[2].name, "WIDE");
  EXPECT_EQ(report.tables[2].rows, 1000u);
  EXPECT_GT(report.tables[2].data_pages, 10u);
  velmora::testing::ExpectReadersAgree(path, "IPTABLE", IpTableRows(ranges));
  fs::remove_all(folder);
}

// velmora-check tells users what it found and says so in its exit status.
TEST(VelmoraCheckTest, ExitsZeroOneOrTwo) {
  const fs::path folder = testing::ScratchFolder("velmora_check");
  const std::string good = (folder / "good.mdb").string();
  const std::vector<std::uint8_t> bytes = BuildTemplate(velmora::range_table::Shape());
  WriteFile(good, std::string(bytes.begin(), bytes.end()));
  std::string bad_bytes(bytes.begin(), bytes.end());
  // The low byte of the count becomes 5 while the table has no rows, a contradiction that leaves
  // the rest of the file readable.
  bad_bytes[template_plan::kUserTableTdef * 4096 + 0x10] = 5;  // row count of the empty IPTABLE
  const std::string bad = (folder / "bad.mdb").string();
  WriteFile(bad, bad_bytes);

  const std::string program = velmora::testing::TestProgramFolder() + "/velmora-check";
  const auto ok = velmora::testing::RunProcess({program, good});
  EXPECT_EQ(ok.exit_code, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("table IPTABLE (definition on page 16): 0 rows"), std::string::npos)
      << ok.out;
  const auto problem = velmora::testing::RunProcess({program, bad});
  EXPECT_EQ(problem.exit_code, 1) << problem.out;
  EXPECT_NE(problem.out.find("counts 5 rows, but its pages hold 0"), std::string::npos)
      << problem.out;
  // Status 2 is for a wrong number of arguments, none or two; a file that cannot be opened counts
  // as a problem found, status 1.
  EXPECT_EQ(velmora::testing::RunProcess({program}).exit_code, 2);
  EXPECT_EQ(velmora::testing::RunProcess({program, good, bad}).exit_code, 2);
  EXPECT_EQ(velmora::testing::RunProcess({program, (folder / "missing.mdb").string()}).exit_code,
            1);
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EngineTest,
                         ::testing::Values(Fixture::kTemplate, Fixture::kMinimal),
                         [](const ::testing::TestParamInfo<Fixture>& param) {
                           // These names become the last part of the test names, where GoogleTest
                           // allows only letters, digits and underscores.
                           return param.param == Fixture::kTemplate ? "Template" : "Minimal";
                         });

std::vector<Range> RealisticRanges(int count) {
  std::vector<Range> ranges;
  velmora::testing::RealisticRanges source(count, 7);
  for (int i = 0; i < count; ++i) ranges.push_back(source.Next());
  return ranges;
}

// Past 512 pages the template's 64-byte inline global map grows; with little room on its page
// it turns into a reference map. The owned-pages map is a reference map either way.
TEST(EngineLargeTest, MapsGrowWithTheFile) {
  const fs::path folder = testing::ScratchFolder("large");
  const std::vector<Range> ranges = RealisticRanges(30000);
  for (const bool cramped : {false, true}) {
    const std::string path = (folder / (cramped ? "cramped.mdb" : "template.mdb")).string();
    if (cramped) {
      testing::WriteMinimalDatabase(path, 4000);
    } else {
      const std::vector<std::uint8_t> bytes = BuildTemplate(velmora::range_table::Shape());
      WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }
    {
      RangeWriter writer(path);
      for (const Range& r : ranges) writer.Add(r);
      writer.Finish();
    }
    const CheckReport report = CheckDatabaseReport(path);
    for (const std::string& p : report.problems) ADD_FAILURE() << path << ": " << p;
    // Guards the test itself: with 512 pages or fewer the 64-byte map would not have had to grow.
    EXPECT_GT(report.pages, 600u);
    const std::string bytes = ReadFile(path);
    const auto* page1 = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 4096;
    // The global map is row 0 of page 1. Its slot is the first word of the offset table at 0x0E,
    // and the mask keeps the low 13 bits, leaving out the flag bits above the offset. The first
    // byte of the row is the map type, 0 for inline and 1 for reference.
    const std::uint8_t global_map_type = page1[Get16(page1 + 0x0E) & 0x1FFF];
    EXPECT_EQ(global_map_type, cramped ? 0x01 : 0x00) << path;
    velmora::testing::ExpectReadersAgree(path, "IPTABLE", IpTableRows(ranges));

    // A second transaction reuses the maps' bitmap pages and extends them.
    {
      Connection c;
      c.Open(BuildConnectionString(path));
      Recordset rs;
      rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
      EXPECT_FALSE(rs.BOF());  // the table has rows
      c.BeginTrans();
      for (int i = 0; i < 1000; ++i) {
        rs.AddNew();
        // Only Country is set, so the range reader would report the nulls; that is why just the
        // consistency check follows.
        rs.Fields("Country").SetValue(u"再");
        rs.Update();
      }
      c.CommitTrans();
    }
    const CheckReport again = CheckDatabaseReport(path);
    for (const std::string& p : again.problems) ADD_FAILURE() << path << ": " << p;
    const auto table = std::find_if(again.tables.begin(), again.tables.end(),
                                    [](const auto& t) { return t.name == "IPTABLE"; });
    ASSERT_NE(table, again.tables.end());
    EXPECT_EQ(table->rows, ranges.size() + 1000);
  }
  fs::remove_all(folder);
}

// Files that are not Jet 4 databases, or are held, fail to open with a clear cause.
TEST(EngineOpenTest, RefusesWhatIsNotAJet4Database) {
  const fs::path folder = testing::ScratchFolder("open_refusals");
  const std::vector<std::uint8_t> good = BuildTemplate(velmora::range_table::Shape());
  struct Case {
    const char* name;
    std::function<std::string()> bytes;  // empty: no file
    const char* message;
  };
  // Changes one byte of a sound template. 0x14 is the version. 0x3E lies under the header mask,
  // where flipping a stored bit flips the same bit of the decoded value, and that is enough for
  // the file to count as encrypted.
  const auto patched = [&](std::size_t at, std::uint8_t value) {
    std::string s(good.begin(), good.end());
    s[at] = static_cast<char>(value);
    return s;
  };
  // The sizes pick the check that fails: 5000 bytes are no multiple of 4096, while the 0xFF file
  // is exactly one page, passes the size check and fails on its content.
  const Case cases[] = {
      {"missing", nullptr, "cannot open the database"},
      {"empty", [] { return std::string(); }, "too short"},
      {"text", [] { return std::string(5000, 'x'); }, "not a whole number of pages"},
      {"ff", [] { return std::string(4096, '\xFF'); }, "not a Jet database"},
      {"jet3", [&] { return patched(0x14, 0x00); }, "not of the Jet 4 format"},
      {"ace", [&] { return patched(0x14, 0x02); }, "not of the Jet 4 format"},
      {"encrypted", [&] { return patched(0x3E, good[0x3E] ^ 0x01); }, "encrypted"},
  };
  for (const Case& c : cases) {
    const std::string path = (folder / (std::string(c.name) + ".mdb")).string();
    if (c.bytes) WriteFile(path, c.bytes());
    Connection connection;
    EXPECT_NE(ExpectMessage([&] { connection.Open(BuildConnectionString(path)); }).find(c.message),
              std::string::npos)
        << c.name;
    EXPECT_FALSE(connection.IsOpen());
    // A refused opening has to clean up after itself: no lock file left, and the database free for
    // others.
    EXPECT_FALSE(fs::exists(LockFilePath(path))) << c.name;
    if (c.bytes) {
      EXPECT_FALSE(IsDatabaseHeld(path)) << c.name;
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace jet
