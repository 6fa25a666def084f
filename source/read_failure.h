// The one failure of reading: a read past the end, a missing byte, an unreadable file, a
// redirect chain that never reaches a text. It carries a clear cause for the terminal tools;
// the conversion run's single handler catches it with every other failure.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

class ReadFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora
