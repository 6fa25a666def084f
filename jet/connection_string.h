// Connection strings as OLE DB writes them: "key=value" pairs separated by ';', keys without
// regard to case, a value in double (or single) quotes when it holds ';', a quote or outer
// spaces, a doubled quote standing for one inside. Parsed, never trusted: unknown and
// repeated keys are refused, so no part of a value can add or change an option.
#pragma once

#include <string>

namespace jet {

struct ConnectionOptions {
  std::string data_source;
};

// Fails clearly unless the provider is Microsoft.Jet.OLEDB.4.0, the data source is given
// and no password is set.
ConnectionOptions ParseConnectionString(const std::string& text);

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;Persist Security Info=False;
// Jet OLEDB:Database Password=" with the path quoted when it holds ';', a quote or
// leading/trailing spaces, so that no path can add or change an option.
std::string BuildConnectionString(const std::string& target_path);

}  // namespace jet
