/*
 * Builds a reading state that owns a new Stream and passes it through PrepareTarget, so the caller
 * gets whatever that call left in it.
 */
#include "tests/support/fresh_target.h"

#include <memory>

#include "source/stream.h"

namespace velmora::testing {

ReadingState FreshReadingState() {
  ReadingState state;
  state.SourceStream = std::make_unique<Stream>();
  return state;
}

ReadingState PrepareFreshTarget(const std::string& path, const std::string& template_path) {
  ReadingState state = FreshReadingState();
  PrepareTarget(state, path, template_path);
  return state;
}

}  // namespace velmora::testing
