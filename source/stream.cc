// The stream reads a file through a mapping of it, bytes in memory through a buffer of their
// own; reads copy out of either.
#include "source/stream.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/files.h"
#include "source/read_failure.h"

namespace velmora {

namespace {

// Never 0, which no content has.
std::uint64_t NewContentId() {
  // Streams load on more than one thread, so the counter is atomic; relaxed order is enough
  // because only uniqueness matters. The first id handed out is 1.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

void Stream::ThrowPastEnd(std::int64_t offset, std::int64_t size) {
  throw ReadFailure("read past end of data at offset " + std::to_string(offset) + " (data size " +
                    std::to_string(size) + ")");
}

void Stream::ThrowShrunk() const {
  throw ReadFailure("the file became shorter than its " + std::to_string(size_) +
                    " bytes, or could not be read, while it was read");
}

void Stream::RequireOpen(const char* operation) const {
  if (!open_) throw ReadFailure(std::string(operation) + " on a closed stream");
}

// Takes a new id on each call, even for Close's empty content or bytes shared with another stream,
// so that nothing derived from earlier content is taken for this one's.
void Stream::Hold(const std::uint8_t* data, std::int64_t size) {
  data_ = data;
  size_ = size;
  content_id_ = NewContentId();
  position_ = 0;
}

void Stream::Open() {
  if (open_) throw ReadFailure("stream opened twice");
  Close();
  open_ = true;
}

void Stream::LoadFromFile(const std::string& path) {
  RequireOpen("LoadFromFile");
  platform::MappedFile file;
  try {
    // Mapped into a local first: when this throws, the stream still holds its previous content and
    // position.
    file = platform::MappedFile(path);
  } catch (const platform::FileError& error) {
    throw ReadFailure(error.what());
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<std::uint8_t>().swap(owned_);
  mapped_ = std::move(file);
  shared_ = nullptr;
  Hold(mapped_.Data(), mapped_.Size());
}

void Stream::LoadShared(const Stream& owner) {
  RequireOpen("LoadShared");
  owner.RequireOpen("LoadShared");
  mapped_ = platform::MappedFile();
  std::vector<std::uint8_t>().swap(owned_);
  // An owner that itself shares passes on the mapping it borrowed, so Mapping() follows one
  // pointer at most.
  shared_ = owner.shared_ != nullptr ? owner.shared_ : &owner.mapped_;
  Hold(owner.data_, owner.size_);
}

void Stream::LoadFromBytes(const std::string& bytes) {
  RequireOpen("LoadFromBytes");
  mapped_ = platform::MappedFile();
  shared_ = nullptr;
  owned_ = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  Hold(owned_.data(), static_cast<std::int64_t>(owned_.size()));
}

void Stream::ThrowBadPosition(std::int64_t position) const {
  RequireOpen("SetPosition");
  throw ReadFailure("stream position " + std::to_string(position) + " is negative");
}

void Stream::Read(std::int64_t n, std::vector<std::uint8_t>& into) {
  RequireOpen("Read");
  if (n < 0) throw ReadFailure("read of " + std::to_string(n) + " bytes");
  // With 10 bytes, a read of 4 at position 8 gives 2; at position 12 the difference is -2, raised
  // to 0.
  const std::int64_t available = std::max<std::int64_t>(0, Size() - position_);
  const std::int64_t count = std::min(n, available);
  // Kept apart because data_ may be null, or position_ past the end, where forming the pointers
  // would be undefined.
  if (count == 0) {
    into.clear();
  } else {
    into.assign(data_ + position_, data_ + position_ + count);
  }
  // Checked after the copy, since the file can shrink during it; on a throw position_ has not
  // moved, though into is already replaced.
  RequireIntact();
  position_ += count;
}

void Stream::Close() {
  mapped_ = platform::MappedFile();
  shared_ = nullptr;
  std::vector<std::uint8_t>().swap(owned_);
  Hold(nullptr, 0);
  open_ = false;
}

}  // namespace velmora
