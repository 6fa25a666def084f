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
#include <string>

#include "source/reading_state.h"

namespace velmora::test {

// The literal DecodeRange and ReadLocationString; failures throw ReadFailure.
void ReferenceDecodeRange(ReadingState& state, AddressValue entry_offset);
std::u16string ReferenceReadLocationString(ReadingState& state, std::int32_t offset);

// Empty when the two states agree; otherwise what differs. After a failure the texts are
// not compared: the text being read when the failure came is left unspecified.
std::string CompareReadingStates(const ReadingState& a, const ReadingState& b, bool after_failure);

}  // namespace velmora::test
