// velmora-dump run as a program on small fixtures: the rows, the escapes, the ends of the
// ranges, and the exit codes of failures and usage errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/mdb_oracle.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

using test::Raw;
using test::Redirect;
using test::SourceBuilder;
using test::Text;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const char kHeader[] = "StartIPNum\tStartIPText\tEndIPNum\tEndIPText\tCountry\tLocal\n";

using Result = testing::ProcessResult;

// Named after the test too: ctest runs the tests of this file side by side, in one folder.
std::string Scratch(const std::string& name) {
  return ::testing::TempDir() + "/" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_dump_" + name;
}

Result RunDump(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {VELMORA_DUMP_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunProcess(argv);
}

Result DumpBytes(const std::string& name, const std::string& bytes) {
  const std::string path = Scratch(name + ".dat");
  test::WriteBytes(path, bytes);
  return RunDump({path});
}

TEST(DumpTest, PrintsOneRowPerRangeEndingAtTheNextStart) {
  SourceBuilder b;
  const std::uint32_t china = b.Add(Text(u"中国"));
  b.Entry(0, b.Record(Text(u"保留地址") + Text(u"")));
  b.Entry(256, b.Record(Redirect(2, china) + Text(u"北京 海淀")));
  b.Entry(65536, b.Record(Text(u"tab\there") + Text(u"back\\slash\nnew\rret")));
  const Result r = DumpBytes("rows", b.Build());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "0\t0.0.0.0\t255\t0.0.0.255\t保留地址\t\n"
                       "256\t0.0.1.0\t65535\t0.0.255.255\t中国\t北京 海淀\n"
                       "65536\t0.1.0.0\t4294967295\t255.255.255.255\ttab\\there\t"
                       "back\\\\slash\\nnew\\rret\n");
}

TEST(DumpTest, EndsAreComputedExactlyWhateverTheStarts) {
  SourceBuilder b;
  const std::uint32_t record = b.Record(Text(u"X") + Text(u"Y"));
  b.Entry(4294967295, record);
  b.Entry(0, record);  // a range at 0 after another: the one before ends at -1
  b.Entry(0, record);
  const Result r = DumpBytes("ends", b.Build());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "4294967295\t255.255.255.255\t-1\t0.0.0.-1\tX\tY\n"
                       "0\t0.0.0.0\t-1\t0.0.0.-1\tX\tY\n"
                       "0\t0.0.0.0\t4294967295\t255.255.255.255\tX\tY\n");
}

TEST(DumpTest, StopsAtTheLastEntryNotAboveTheLastOffset) {
  SourceBuilder b;
  const std::uint32_t record = b.Record(Text(u"X") + Text(u""));
  b.Entry(1, record);
  b.Entry(2, record);
  b.Entry(3, record);
  b.SetHeader(b.IndexOffset(), b.IndexOffset() + 7 + 6);  // the third entry lies beyond
  const Result r = DumpBytes("remainder", b.Build());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kHeader) + "1\t0.0.0.1\t1\t0.0.0.1\tX\t\n" +
                       "2\t0.0.0.2\t4294967295\t255.255.255.255\tX\t\n");
}

TEST(DumpTest, AReadingFailureExitsOneWithItsCause) {
  SourceBuilder b;
  const std::uint32_t record = b.Record(Text(u"X") + Text(u"Y"));
  b.Entry(1, record);
  b.Entry(2, record);
  b.Entry(3, 0xFFFFF0);  // record far past the end
  const std::string entry = std::to_string(b.IndexOffset() + 14);
  const Result r = DumpBytes("bad_record", b.Build());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("index entry at offset " + entry));
  EXPECT_THAT(r.err, HasSubstr("read past end of data at offset 16777200"));
  EXPECT_THAT(r.out, StartsWith(std::string(kHeader) + "1\t0.0.0.1\t1\t0.0.0.1\tX\tY\n"));
}

TEST(DumpTest, FailuresBeforeTheFirstRangeExitOne) {
  SourceBuilder none;
  none.SetHeader(100, 93);
  const struct {
    const char* name;
    Result result;
    const char* cause;
  } cases[] = {
      {"no ranges", DumpBytes("none", none.Build()), "source has no ranges"},
      {"short header", DumpBytes("short", Raw({1, 2, 3})), "shorter than its 8-byte header"},
      {"missing file", RunDump({Scratch("missing.dat")}), "dump_missing.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.exit_code, 1);
    EXPECT_THAT(c.result.err, HasSubstr(c.cause));
    EXPECT_EQ(c.result.out, "");
  }
}

#ifndef _WIN32
// A FIFO would keep the dump waiting for a writer for ever; it, a device and a folder are
// refused at once. `timeout` ends a dump that waits anyway, so that the test cannot hang.
TEST(DumpTest, SourceThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = Scratch("pipe.dat");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& source : {fifo, std::string("/dev/null"), ::testing::TempDir()}) {
    SCOPED_TRACE(source);
    const Result r = testing::RunProcess({"timeout", "60", VELMORA_DUMP_PATH, source});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("not a regular file"));
    EXPECT_EQ(r.out, "");
  }
  ::unlink(fifo.c_str());
}
#endif

TEST(DumpTest, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.dat", "b.dat"}, {"-x"}}) {
    const Result r = RunDump(args);
    EXPECT_EQ(r.exit_code, 2) << args.size();
    EXPECT_THAT(r.err, HasSubstr("usage: velmora-dump SOURCE"));
  }
  EXPECT_EQ(RunDump({"--help"}).exit_code, 0);
}

}  // namespace
}  // namespace velmora
