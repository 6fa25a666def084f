// The one statement form the engine runs: "select * from <table> [<alias>]", keywords
// without regard to case, names of letters, digits and '_' or in brackets.
#pragma once

#include <string>

namespace jet {

// The table the statement reads (UTF-16). Fails clearly on any other statement.
std::u16string ParseSelectStatement(const std::string& source);

}  // namespace jet
