// The connection string is parsed, not trusted: a path can never add or change an option.
#include <gtest/gtest.h>

#include <string>

#include "jet/ado.h"
#include "jet/connection_string.h"
#include "jet/select_statement.h"

namespace jet {
namespace {

// The round trip alone would still pass if builder and parser shared a mistake, so two results are
// also compared with literal text: a plain path stays bare, while a;b"c is wrapped in double
// quotes with its inner quote doubled. Paths holding semicolons and key names must come back whole
// as the data source.
TEST(ConnectionStringTest, BuiltStringsGiveBackEveryPathUnchanged) {
  const std::string paths[] = {
      "C:\\数据\\ip.mdb",
      "/tmp/plain.mdb",
      "a;Provider=Other;Data Source=evil.mdb",
      "quote\"in;side.mdb",
      "it's.mdb",
      " leading and trailing ",
      "\"\"",
      "x;Jet OLEDB:Database Password=secret",
      "C:\\dir with spaces\\ip.mdb",
  };
  for (const std::string& path : paths) {
    const std::string text = BuildConnectionString(path);
    EXPECT_EQ(ParseConnectionString(text).data_source, path) << text;
  }
  EXPECT_EQ(BuildConnectionString("C:\\ip.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\ip.mdb;Persist Security "
            "Info=False;Jet OLEDB:Database Password=");
  EXPECT_EQ(BuildConnectionString("a;b\"c"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a;b\"\"c\";Persist Security "
            "Info=False;Jet OLEDB:Database Password=");
}

// Keys and the provider name match in any case, blanks around keys and unquoted values are
// dropped, and an empty part between two semicolons is skipped. Inside either kind of quote a
// semicolon is plain text and a doubled quote stands for one, so 'it''s;here.mdb' gives
// it's;here.mdb.
TEST(ConnectionStringTest, ReadsTheStandardForms) {
  struct Case {
    const char* text;
    const char* source;
  };
  const Case cases[] = {
      {"provider=MICROSOFT.JET.OLEDB.4.0;data source=x.mdb", "x.mdb"},
      {" Provider = Microsoft.Jet.OLEDB.4.0 ; Data Source = x y.mdb ;", "x y.mdb"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source='it''s;here.mdb'", "it's;here.mdb"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a\"\"b\" ;User ID=Admin;Password=", "a\"b"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;;Data Source=x.mdb;Persist Security Info=true", "x.mdb"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseConnectionString(c.text).data_source, c.source);
}

// Each text must throw an Error whose message contains the given fragment. A repeated key is
// refused even when its letter case differs or its value is the same, and a user other than Admin
// or a non-empty database password is an error instead of being silently ignored.
TEST(ConnectionStringTest, RefusesWhatItCannotHonour) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"Data Source=x.mdb", "no provider"},
      {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.mdb", "not supported"},
      {"Provider=Microsoft.Jet.OLEDB.4.0", "no data source"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=", "no data source"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Mode=Share Deny None", "unknown key"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;data source=b.mdb", "repeats"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a",
       "repeats"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a.mdb", "unclosed quote"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a\"b.mdb", "after the quoted value"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;Jet OLEDB:Database Password=pw", "password"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;Persist Security Info=maybe",
       "True or False"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;junk", "without '='"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;=x;Data Source=x", "without a key"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x;User ID=guest", "Admin"},
  };
  for (const Case& c : cases) {
    try {
      ParseConnectionString(c.text);
      // Reached only when parsing returned normally. ADD_FAILURE does not throw, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

// Blanks are optional next to the star and the brackets, and tabs or line breaks count as blanks.
// Brackets allow a blank or a non-Latin letter in the name; the alias, when present, is left out
// of the UTF-16 result.
TEST(SelectStatementTest, ReadsTheOneFormAndItsSpellings) {
  EXPECT_EQ(ParseSelectStatement("select * from IPTABLE T0"), u"IPTABLE");
  EXPECT_EQ(ParseSelectStatement("SELECT\t*\nFROM ip_table_2"), u"ip_table_2");
  EXPECT_EQ(ParseSelectStatement("select*from[IP TABLE][T0]"), u"IP TABLE");
  EXPECT_EQ(ParseSelectStatement("select * from [表]"), u"表");
}

}  // namespace
}  // namespace jet
