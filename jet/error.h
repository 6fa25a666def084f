// The one failure type of the engine: a clear cause in words, thrown by every layer.
#pragma once

#include <stdexcept>

namespace jet {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace jet
