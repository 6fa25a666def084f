// Makes the target file from the template beside the program, reading it through the run's
// stream into ByteBuffer and setting its first and last four bytes. Failures are not caught.
#pragma once

#include <stdexcept>
#include <string>

#include "source/reading_state.h"

namespace velmora {

// A template too short to take its patch.
class TargetFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The template's file name, beside the program.
inline constexpr char kTemplateFileName[] = "qelIP.tpl";

// The template's path: the program's folder followed by the separator and "qelIP.tpl".
std::string TemplatePath();

// Reads the template through state.SourceStream (mode and type set here and kept for the
// source's loading), leaves the patched bytes in state.ByteBuffer and writes them as a new file
// at target_path: first, synced, under the name of the engine's transaction copy beside it,
// which the start has cleared, then renamed to target_path without replacing anything there.
// Fails, leaving no copy and whatever is at target_path as it was, when either name is taken
// or the file cannot be written. The program always uses TemplatePath(); tests hand in a
// template of their own.
void PrepareTarget(ReadingState& state, const std::string& target_path,
                   const std::string& template_path = TemplatePath());

}  // namespace velmora
