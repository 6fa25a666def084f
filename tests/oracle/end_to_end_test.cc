// The programs as users run them, checked with the independent readers: a generated source
// converted by velmora-convert must hold exactly the rows velmora-dump prints, also when the
// conversion is stopped with Ctrl-C; and texts that stress the text encoding and the readers'
// escaping come back unchanged through the range table writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "jet/database.h"
#include "source/address_value.h"
#include "target/range_table_writer.h"
#include "tests/support/fresh_target.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/realistic_ranges.h"
#include "tests/support/source_builder.h"

namespace velmora::testing {
namespace {

constexpr char kTable[] = "IPTABLE";
constexpr char kTopText[] = "255.255.255.255";
constexpr char kTopNumber[] = "4294967295";
constexpr int kEndNumber = 2;  // EndIPNum and EndIPText in a row
constexpr int kEndText = 3;

std::string Program(const std::string& name) { return TestProgramFolder() + "/" + name; }

class EndToEnd : public ::testing::Test {
 protected:
  // "qel" in the path turns the blank filler off, so the target holds what the dump prints.
  explicit EndToEnd(std::string folder_stem = "velmora-qel-e2e")
      : folder_stem_(std::move(folder_stem)) {}
  void SetUp() override { folder_ = NewScratchFolder(folder_stem_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  std::string GeneratedSource(int ranges) {
    const std::string path = PathOf("source.dat");
    const ProcessResult made = RunProcess(
        {Program("velmora-gensource"), "--ranges", std::to_string(ranges), "--seed", "7", path});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return path;
  }

  std::string folder_stem_;
  std::filesystem::path folder_;
};

// Without "qel" in the path the filler runs.
class EndToEndFiller : public EndToEnd {
 protected:
  EndToEndFiller() : EndToEnd("velmora-filler-e2e") {}
};

TEST_F(EndToEnd, AConversionHoldsEveryRangeOfTheDump) {
  const std::string source = GeneratedSource(5000);
  const std::string target = PathOf("target.mdb");
  const ProcessResult convert = RunProcess({Program("velmora-convert"), source, target});
  ASSERT_EQ(convert.exit_code, 0) << convert.out << convert.err;
  ExpectReadersAgree(target, kTable, DumpRows(source));
}

// A source whose texts stress the reading and the writing: longer than 255 characters, of
// spaces only, with spaces around them, with a tab and a backslash, empty, reached through
// both kinds of redirect. The dump and the converted target must agree to the byte.
TEST_F(EndToEnd, AHandBuiltSourceWithTextsAtTheLimitsConvertsAsTheDumpPrintsIt) {
  using velmora::test::Redirect;
  using velmora::test::Text;
  velmora::test::SourceBuilder builder;
  const std::u16string too_long(300, u'\u6D59');  // 浙, cut to 255 by the reading
  const std::u16string long_ascii = std::u16string(254, u'a').append(u"bcd");
  const std::uint32_t shared = builder.Add(Text(u"  \u4E2D\u56FD  "));
  builder.Entry(0, builder.Record(Text(too_long) + Text(long_ascii)));
  builder.Entry(256, builder.Record(Text(u"   ") + Text(u"")));
  builder.Entry(65536, builder.Record(Redirect(2, shared) + Text(u"tab\there\\x")));
  const std::uint32_t both = builder.Add(Redirect(2, shared) + Text(u" \u5317\u4EAC "));
  builder.Entry(16777216, builder.Record(Redirect(1, both)));
  builder.Entry(4294967295, builder.Record(Text(u"") + Text(u"top")));
  const std::string source = PathOf("built.dat");
  velmora::test::WriteBytes(source, builder.Build());

  const std::string target = PathOf("target.mdb");
  const ProcessResult convert = RunProcess({Program("velmora-convert"), source, target});
  ASSERT_EQ(convert.exit_code, 0) << convert.out << convert.err;
  const std::vector<OracleRow> dump = DumpRows(source);
  ASSERT_EQ(dump.size(), 5u);
  EXPECT_EQ(dump[0][4], Utf8(too_long.substr(0, 255)));
  EXPECT_EQ(dump[1][4], "");
  ExpectReadersAgree(target, kTable, dump);
}

// Without "qel" in the target path the filler may put the maker's name or host name into an
// empty local text; every other value is what the dump prints.
TEST_F(EndToEndFiller, OnlyEmptyLocalTextsReceiveTheMakersNames) {
  const std::string source = GeneratedSource(2000);
  ASSERT_FALSE(HasFailure()) << "no source to convert";
  const std::string target = PathOf("target.mdb");
  ASSERT_EQ(RunProcess({Program("velmora-convert"), source, target}).exit_code, 0);
  const std::vector<OracleRow> expected = DumpRows(source);
  constexpr int kLocal = 5;
  const std::vector<std::string> fills = {"", "Quorvel", "www.quorvel.com"};
  const OracleTable read = ReadWithMdbReader(target, kTable);
  ASSERT_EQ(read.rows.size(), expected.size());
  std::size_t blanks = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    OracleRow row = read.rows[i];
    if (expected[i][kLocal].empty()) {
      ++blanks;
      EXPECT_NE(std::find(fills.begin(), fills.end(), row[kLocal]), fills.end())
          << "row " << i << " Local " << row[kLocal];
      row[kLocal].clear();
    }
    EXPECT_EQ(row, expected[i]) << "row " << i;
  }
  EXPECT_GT(blanks, 0u) << "the generated source has no empty local text to fill";
  ExpectReadersAgree(target, kTable, read.rows);
}

#ifndef _WIN32
// Ctrl-C stops the run after the range in hand: the rows up to it are committed, the last
// ending at the top of the address space instead of where the next range would end it. The
// signal is sent once the copy beside the target appears, the template's or the transaction's
// (the run has begun by then, and stops on Ctrl-C instead of dying of it, however slowly the
// machine started the program), a quarter of the time an undisturbed conversion takes later.
TEST_F(EndToEnd, AConversionStoppedByCtrlCCommitsAPrefixEndingAtTheTop) {
  const std::string source = GeneratedSource(100000);
  const std::string target = PathOf("target.mdb");
  const std::string program = Program("velmora-convert");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProcess({program, source, target}).exit_code, 0);
  const auto undisturbed = std::chrono::steady_clock::now() - started;
  std::filesystem::remove(target);

  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(program.c_str(), program.c_str(), source.c_str(), target.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string copy = jet::Database::TransactionCopyPath(target);
  int status = 0;
  bool ended = false;
  while (!std::filesystem::exists(copy)) {
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    ASSERT_NE(waited, -1);
    if (waited == pid) {  // done before the copy was seen: a fast machine
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!ended) {
    std::this_thread::sleep_for(undisturbed / 4);
    kill(pid, SIGINT);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "Ctrl-C ended the program instead of stopping the run";
  constexpr int kStopped = 130;
  const int code = WEXITSTATUS(status);
  ASSERT_TRUE(code == kStopped || code == 0) << "exit " << code;

  std::vector<OracleRow> expected = DumpRows(source);
  if (code == kStopped) {
    const std::size_t committed = ReadWithMdbtools(target, kTable).rows.size();
    ASSERT_GE(committed, 1u);
    ASSERT_LE(committed, expected.size());
    expected.resize(committed);
    expected.back()[kEndNumber] = kTopNumber;
    expected.back()[kEndText] = kTopText;
  }
  constexpr int kCurrencySample = 1000;
  ExpectReadersAgreeOnLargeTable(target, kTable, expected, kCurrencySample);
}
#endif

// Texts at the edges of the text encoding (one-byte characters above 0x7F, runs that switch
// between one- and two-byte characters, 255 characters of each kind) and texts that the
// readers must escape (tab, line ends, backslash, a text that reads like a null).
TEST_F(EndToEnd, TextsAtTheEdgesRoundTripThroughEveryReader) {
  std::vector<std::u16string> texts = {
      u"",
      u" ",
      u"Caf\u00E9",
      u"\u00FF\u0080\u00A0",
      u"tab\there",
      u"line\nend\rreturn",
      u"back\\slash",
      u"\\N",
      u"x\u0001y",
      u"ab\u4E2Dcd\u6587ef",
      u"\u3000\u5168\u89D2\uFF08\u62EC\u53F7\uFF09",
      u"\u20AC\uE000",
      std::u16string(255, u'a'),
  };
  // 254 characters of one kind and one of the other, at either end.
  texts.push_back(std::u16string(254, u'a').append(1, u'\u4E2D'));
  texts.push_back(std::u16string(1, u'\u00E9').append(254, u'\u4E2D'));
  std::u16string alternating;
  while (alternating.size() < 255) alternating += alternating.size() % 2 ? u'\u4E2D' : u'a';
  texts.push_back(alternating);
  std::vector<RealisticRange> ranges;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ranges.push_back(
        {static_cast<std::int64_t>(i) * 16777216, texts[i], texts[texts.size() - 1 - i]});
  }

  const std::string target = PathOf("target.mdb");
  PrepareFreshTarget(target);
  RangeTableWriter writer;
  writer.OpenRangeTable(target, nullptr);
  for (const RealisticRange& r : ranges) {
    writer.AddRange(AddressValue::FromWhole(r.start), r.country, r.local);
  }
  writer.FinishRangeTable();
  writer.CloseRangeTable();
  ExpectReadersAgree(target, kTable, IpTableRows(ranges));
}

// Seeded random texts of every length up to 255, mixing characters that the format stores in
// one byte with those it stores in two, in runs of every length: whatever way the engine
// chooses to store a text, both readers must get it back.
TEST_F(EndToEnd, RandomTextsOfEveryLengthRoundTripThroughEveryReader) {
  static constexpr char16_t kAlphabet[] = {u'a',      u'Z',      u'0',      u' ',
                                           u'.',      u'\u00E9', u'\u00FF', u'\u4E2D',
                                           u'\u6D59', u'\u3000', u'\uFF08', u'\u20AC'};
  std::mt19937 random(20261218);
  const auto text = [&](std::size_t length) {
    std::u16string out;
    while (out.size() < length) {
      const char16_t c = kAlphabet[random() % std::size(kAlphabet)];
      out.append(std::min<std::size_t>(length - out.size(), 1 + random() % 9), c);
    }
    return out;
  };
  const std::string target = PathOf("target.mdb");
  PrepareFreshTarget(target);
  RangeTableWriter writer;
  writer.OpenRangeTable(target, nullptr);
  constexpr std::int64_t kRows = 256;  // lengths 0 to 255 in the country, 255 to 0 in the local
  constexpr std::int64_t kStep = 16777216;
  std::vector<RealisticRange> ranges;
  for (std::int64_t i = 0; i < kRows; ++i) {
    const std::u16string country = text(static_cast<std::size_t>(i));
    const std::u16string local = text(static_cast<std::size_t>(kRows - 1 - i));
    writer.AddRange(AddressValue::FromWhole(i * kStep), country, local);
    ranges.push_back({i * kStep, country, local});
  }
  writer.FinishRangeTable();
  writer.CloseRangeTable();
  ExpectReadersAgree(target, kTable, IpTableRows(ranges));
}

}  // namespace
}  // namespace velmora::testing
