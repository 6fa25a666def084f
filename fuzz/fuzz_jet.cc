// Feeds arbitrary bytes to the engine as a database file: the consistency check reads it, with
// the check of IPTABLE's rows as velmora-check runs it, then a connection opens it and appends
// a few rows. Any jet::Error is a fine answer; a crash, a hang or a sanitizer report is not.
// The engine works on files, so each input is written to a scratch file of this process first.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "jet/ado.h"
#include "jet/check.h"
#include "target/range_table_check.h"

namespace {

// Inputs larger than this only slow the search down: the template itself is 17 pages.
constexpr std::size_t kMaxInputBytes = 32 * 4096;

// The file each input is written to; removed when the fuzzer ends, at its time limit too.
struct ScratchFile {
  ScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    path =
        std::string(tmp ? tmp : "/tmp") + "/velmora-fuzz-jet-" + std::to_string(getpid()) + ".mdb";
  }
  ~ScratchFile() { std::remove(path.c_str()); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    velmora::RangeTableCheck range_table;
    jet::CheckDatabaseReport(path, {&range_table});
  } catch (const jet::Error&) {
  }
  try {
    jet::Connection connection;
    connection.Open(jet::BuildConnectionString(path));
    jet::Recordset rows;
    rows.Open("select * from IPTABLE T0", connection, jet::Recordset::kOpenKeyset,
              jet::Recordset::kLockOptimistic, jet::Recordset::kCmdText);
    connection.BeginTrans();
    for (std::int64_t i = 0; i < 3; ++i) {
      rows.AddNew();
      rows.Fields("StartIPNum").SetValue(jet::Currency{i * 10000});
      rows.Fields("Country").SetValue(u"中国abc");
      rows.Update();
    }
    connection.CommitTrans();
  } catch (const jet::Error&) {
  }
  return 0;
}
