#include "platform/typed_path.h"

#include <gtest/gtest.h>

namespace velmora::platform {
namespace {

struct TypedCase {
  const char* typed;
  const char* on_windows;  // what a Windows user means; elsewhere the text stays as typed
};

TEST(TypedPath, OnlyOnePairOfSurroundingQuotesGoesAndOnlyOnWindows) {
  const TypedCase cases[] = {
      {R"("C:\data\ip.dat")", R"(C:\data\ip.dat)"},
      {R"(C:\data\ip.dat)", R"(C:\data\ip.dat)"},
      {R"(""C:\x"")", R"("C:\x")"},    // one pair only
      {R"("C:\x)", R"("C:\x)"},        // an opening quote alone stays
      {R"(C:\x")", R"(C:\x")"},        // a closing quote alone stays
      {R"( "C:\x" )", R"( "C:\x" )"},  // spaces are part of the text: nothing trimmed
      {R"("")", R"("")"},              // nothing inside: not a path in quotes
      {R"(")", R"(")"},
      {"", ""},
      {"\"D:\\数据\\ip.dat\"", "D:\\数据\\ip.dat"},
  };
  for (const TypedCase& c : cases) {
    EXPECT_EQ(PathAsTypedOn(c.typed, true), c.on_windows) << c.typed;
    EXPECT_EQ(PathAsTypedOn(c.typed, false), c.typed) << c.typed;
  }
#ifdef _WIN32
  EXPECT_EQ(PathAsTyped("\"C:\\x.dat\""), "C:\\x.dat");
#else
  EXPECT_EQ(PathAsTyped("\"/tmp/x.dat\""), "\"/tmp/x.dat\"");
#endif
}

}  // namespace
}  // namespace velmora::platform
