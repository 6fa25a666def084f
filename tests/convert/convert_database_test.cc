#include "convert/convert_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/ado.h"
#include "jet/lock_file.h"
#include "tests/convert/fake_host.h"
#include "tests/convert/source_fixture.h"
#include "tests/support/mdb_oracle.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

using testing::ExpectReadersAgree;
using testing::FakeHost;
using testing::FixtureRange;
using testing::IpTableRows;
using testing::OracleRow;
using testing::RealisticRange;
using testing::ScratchFolder;
using testing::SourceFixture;

constexpr char kTable[] = "IPTABLE";

std::vector<FixtureRange> Ranges(int count) {
  std::vector<FixtureRange> ranges;
  for (int i = 0; i < count; ++i) {
    ranges.push_back(
        {static_cast<std::uint32_t>(i) * 256, i % 2 ? u"中国" : u"IANA", i % 3 ? u"杭州" : u""});
  }
  return ranges;
}

// The first n rows of Ranges(count) as committed when the run ended after n of them, with
// every blank local text left blank (the tests draw 0.5, between the thresholds).
std::vector<OracleRow> RowsOf(int n) {
  std::vector<RealisticRange> ranges;
  for (const FixtureRange& r : Ranges(n)) ranges.push_back({r.start, r.country, r.local});
  return IpTableRows(ranges);
}

std::vector<std::string> ProgressLog(int done, int total) {
  std::vector<std::string> log;
  for (int i = 1; i <= done; ++i) {
    log.push_back("progress " + std::to_string(i) + "/" + std::to_string(total));
  }
  return log;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ConvertDatabaseTest : public ::testing::Test {
 public:
  void WriteSource(const SourceFixture& fixture) {
    testing::WriteFileBytes(source_, fixture.Build());
  }
  // The target held as a start holds it; the run must open it with this hold, since a second
  // one would be refused, and let go of it at its end.
  PreparedTarget Held() const {
    const std::string& held = prepared_.empty() ? target_ : prepared_;
    try {
      return {held, jet::HoldLockFile(held, jet::LockFilePath(held))};
    } catch (const jet::Error&) {
      return {held, nullptr};  // a folder that is missing: making the target fails too
    }
  }
  void Run(FakeHost& host, const std::string& template_path = {}) {
    ConvertDatabase(host, state_, Held(), host.Services(template_path));
  }
  // What every way out leaves: no stream, nothing holding the target, no lock file.
  void ExpectEverythingClosed() {
    EXPECT_EQ(state_.SourceStream, nullptr);
    if (expect_no_target_) {
      EXPECT_FALSE(testing::FileExists(target_));
    }
    EXPECT_FALSE(jet::IsDatabaseHeld(target_));
    EXPECT_FALSE(testing::FileExists(jet::LockFilePath(target_)));
    if (!prepared_.empty()) {
      EXPECT_FALSE(testing::FileExists(jet::LockFilePath(prepared_)));
    }
  }
  void ExpectFailureShownOnce(const FakeHost& host) {
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].title, "不好意思，出错了！");
    EXPECT_EQ(host.failures[0].text,
              "遇到不明出错情况，请检查如下项目：\r\n"
              "1、原IP数据库是否正常并且当前用户有权访问；\r\n"
              "2、目标数据库所在位置是否有足够空间且当前用户有权读写；\r\n"
              "3、本机Access是否已经正常安装且使用正常(其实装不装都没所谓，关键是数据库引擎正不"
              "正常)。");
    EXPECT_FALSE(host.failures[0].cause.empty());
  }

  ScratchFolder folder_;
  std::string source_ = folder_.File("ip.dat");
  std::string target_ = folder_.File("ip.mdb");
  std::string template_path_;  // empty: the one beside the program
  std::string prepared_;       // empty: the start prepared target_
  bool expect_no_target_ = false;
  ReadingState state_;
};

TEST_F(ConvertDatabaseTest, CompletedRunCommitsEveryRangeAndReportsInOrder) {
  WriteSource(SourceFixture{Ranges(3)});
  FakeHost host(source_, target_);
  Run(host);

  EXPECT_EQ(host.log, Concat(ProgressLog(3, 3), {"completion", "restore"}));
  EXPECT_TRUE(host.failures.empty());
  // Three event processings of ten seconds each, from right before the transaction.
  ASSERT_EQ(host.completion_seconds.size(), 1u);
  EXPECT_EQ(host.completion_seconds[0], 30.0f);
  ExpectEverythingClosed();
  ExpectReadersAgree(target_, kTable, RowsOf(3));
}

TEST_F(ConvertDatabaseTest, StoppedRunCommitsRangesHandledEndingAtTop) {
  for (int stop_after : {1, 4}) {
    SCOPED_TRACE(stop_after);
    ScratchFolder folder;
    target_ = folder.File("ip.mdb");
    WriteSource(SourceFixture{Ranges(6)});
    FakeHost host(source_, target_);
    host.stop_at_event = stop_after;
    Run(host);

    // Stop restores the controls inside the event processing; the run restores them again.
    EXPECT_EQ(host.log, Concat(ProgressLog(stop_after, 6), {"restore", "completion", "restore"}));
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(host.completion_seconds.at(0), 10.0f * static_cast<float>(stop_after));
    ExpectEverythingClosed();
    ExpectReadersAgree(target_, kTable, RowsOf(stop_after));
  }
}

TEST_F(ConvertDatabaseTest, LoopEndsAtLastEntryNotAboveLastOffset) {
  // With four entries, the last offset is moved 0 to 6 bytes past the fourth entry: the loop
  // still takes four, while the total rounds (distance / 7) and so counts five from 4 on.
  for (std::uint32_t extra = 0; extra < 7; ++extra) {
    SCOPED_TRACE(extra);
    ScratchFolder folder;
    target_ = folder.File("ip.mdb");
    SourceFixture fixture = SourceFixture{Ranges(4)};
    fixture.last_index_offset = fixture.EntryOffset(3) + extra;
    WriteSource(fixture);
    FakeHost host(source_, target_);
    Run(host);

    const int total = extra >= 4 ? 5 : 4;
    EXPECT_EQ(host.log, Concat(ProgressLog(4, total), {"completion", "restore"}));
    ExpectReadersAgree(target_, kTable, RowsOf(4));
  }
}

TEST_F(ConvertDatabaseTest, SingleEntryGivesOneRow) {
  SourceFixture fixture = SourceFixture{{{0, u"", u""}}};
  WriteSource(fixture);
  FakeHost host(source_, target_);
  Run(host);
  EXPECT_EQ(host.log, Concat(ProgressLog(1, 1), {"completion", "restore"}));
  ExpectReadersAgree(target_, kTable, {{"0", "0.0.0.0", "4294967295", "255.255.255.255", "", ""}});
}

TEST_F(ConvertDatabaseTest, BlankLocalTextsAreFilledUnlessTargetHasPrefix) {
  // The third local text is only spaces: the reader's trimming leaves it blank for the filler.
  const std::vector<FixtureRange> ranges = {{0, u"a", u""}, {10, u"", u"kept"}, {20, u"", u"   "}};
  for (const char* name : {"ip.mdb", "myQeLip.mdb"}) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    target_ = folder.File(name);
    WriteSource(SourceFixture{ranges});
    FakeHost host(source_, target_);
    int draws = 0;
    ConvertDatabase(host, state_, Held(), host.Services({}, [&] {
      ++draws;
      return draws == 1 ? 0.0f : 0.99f;
    }));
    const bool filled = std::string(name) == "ip.mdb";
    EXPECT_EQ(draws, filled ? 2 : 0);
    ExpectReadersAgree(
        target_, kTable,
        {{"0", "0.0.0.0", "9", "0.0.0.9", "a", filled ? "Quorvel" : ""},
         {"10", "0.0.0.10", "19", "0.0.0.19", "", "kept"},
         {"20", "0.0.0.20", "4294967295", "255.255.255.255", "", filled ? "www.quorvel.com" : ""}});
  }
}

// Every failure: the message once, then the completion text, then idle; nothing committed and
// nothing left open. The elapsed time counts from the start of the transaction when it was
// reached, otherwise from the start of the run, and includes the failure box.
struct FailureCase {
  const char* name;
  std::function<void(ConvertDatabaseTest&)> arrange;
  int ranges_before_failure;
  int range_total;
  bool target_is_database;  // made from the real template, so the readers can open it
  float elapsed;
};

class ConvertFailureTest : public ConvertDatabaseTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConvertFailureTest, ShowsMessageOnceAndCommitsNothing) {
  const FailureCase& c = GetParam();
  c.arrange(*this);
  FakeHost host(source_, target_);
  Run(host, template_path_);

  ExpectFailureShownOnce(host);
  EXPECT_EQ(host.log, Concat(ProgressLog(c.ranges_before_failure, c.range_total),
                             {"failure", "completion", "restore"}));
  EXPECT_EQ(host.completion_seconds.at(0), c.elapsed);
  ExpectEverythingClosed();
  if (c.target_is_database) ExpectReadersAgree(target_, kTable, {});
}

void WriteThreeRanges(ConvertDatabaseTest& run) { run.WriteSource(SourceFixture{Ranges(3)}); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertFailureTest,
    ::testing::Values(
        FailureCase{"MissingTemplate",
                    [](ConvertDatabaseTest& run) {
                      WriteThreeRanges(run);
                      run.template_path_ = run.folder_.File("absent.tpl");
                      run.expect_no_target_ = true;
                    },
                    0, 0, false, 100.0f},
        FailureCase{"TemplateOfThreeBytes",
                    [](ConvertDatabaseTest& run) {
                      WriteThreeRanges(run);
                      run.template_path_ = run.folder_.File("short.tpl");
                      testing::WriteFileBytes(run.template_path_, "abc");
                      run.expect_no_target_ = true;
                    },
                    0, 0, false, 100.0f},
        FailureCase{"TargetFolderMissing",
                    [](ConvertDatabaseTest& run) {
                      WriteThreeRanges(run);
                      run.target_ = run.folder_.File("absent/ip.mdb");
                      run.expect_no_target_ = true;
                    },
                    0, 0, false, 100.0f},
        FailureCase{"PreparedForAnotherTarget",
                    [](ConvertDatabaseTest& run) {
                      WriteThreeRanges(run);
                      run.prepared_ = run.folder_.File("other.mdb");
                      run.expect_no_target_ = true;
                    },
                    0, 0, false, 100.0f},
        FailureCase{"MissingSource", [](ConvertDatabaseTest&) {}, 0, 0, true, 1100.0f},
        FailureCase{"SourceShorterThanHeader",
                    [](ConvertDatabaseTest& run) { testing::WriteFileBytes(run.source_, "\x01"); },
                    0, 0, true, 1100.0f},
        FailureCase{"TemplateThatIsNoDatabase",
                    [](ConvertDatabaseTest& run) {
                      WriteThreeRanges(run);
                      run.template_path_ = run.folder_.File("plain.tpl");
                      testing::WriteFileBytes(run.template_path_, std::string(4096, '\xFF'));
                    },
                    0, 0, false, 1100.0f},
        // No pass of the loop: FinishRangeTable finds no row, after the start time was taken.
        FailureCase{"LastOffsetBelowFirst",
                    [](ConvertDatabaseTest& run) {
                      SourceFixture fixture = SourceFixture{Ranges(3)};
                      fixture.last_index_offset = fixture.EntryOffset(0) - 7;
                      run.WriteSource(fixture);
                    },
                    0, 0, true, 100.0f},
        FailureCase{"TenthRangeUnreadable",
                    [](ConvertDatabaseTest& run) {
                      SourceFixture fixture = SourceFixture{Ranges(12)};
                      fixture.broken_entry = 9;
                      run.WriteSource(fixture);
                    },
                    9, 12, true, 190.0f}),
    [](const ::testing::TestParamInfo<FailureCase>& case_info) {
      return std::string(case_info.param.name);
    });

}  // namespace
}  // namespace velmora
