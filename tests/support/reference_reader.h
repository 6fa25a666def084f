// A second, literal reader of the source database: every byte through the stream's own
// calls (SetPosition, Read, EOS), one step of the format at a time, with none of the fast
// reader's shortcuts. Tests and the fuzzer compare the fast reader against it.
//
//   ReadingState fast, slow;   // both opened on the same bytes
//   DecodeRange(fast, entry);
//   test::ReferenceDecodeRange(slow, entry);
//   std::string difference = test::CompareReadingStates(fast, slow, /*after_failure=*/false);
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "source/reading_state.h"

namespace velmora::test {

// The literal DecodeRange and ReadLocationString; failures throw ReadFailure.
void ReferenceDecodeRange(ReadingState& state, AddressValue entry_offset);
std::u16string ReferenceReadLocationString(ReadingState& state, std::int32_t offset);

// Empty when the two states agree; otherwise what differs. After a failure the texts are
// not compared: the text being read when the failure came is left unspecified.
std::string CompareReadingStates(const ReadingState& a, const ReadingState& b, bool after_failure);

// What StepBoth saw: whether the steps failed (alike, when difference is empty), and what
// differs, empty when the readers agree.
struct StepOutcome {
  bool failed = false;
  std::string difference;
};

// Runs fast_step on fast and slow_step on slow, each catching ReadFailure, and compares the
// failures and the states. After a failure slow takes fast's texts, which are unspecified, so
// that both go on from the same.
StepOutcome StepBoth(ReadingState& fast, ReadingState& slow, const std::function<void()>& fast_step,
                     const std::function<void()>& slow_step);

}  // namespace velmora::test
