// Makes the target file from the template beside the program, reading it through the run's
// stream into ByteBuffer and setting its first and last four bytes. Failures are not caught.
#pragma once

#include <string>

#include "source/reading_state.h"

namespace velmora {

// The template's path: the program's folder followed by the separator and "qelIP.tpl".
std::string TemplatePath();

void PrepareTarget(ReadingState& state, const std::string& target_path);

}  // namespace velmora
