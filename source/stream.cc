// The stream keeps the whole file in a buffer of its exact size; reads copy out of it.
#include "source/stream.h"

#include <algorithm>

#include "platform/files.h"
#include "source/read_failure.h"

namespace velmora {

void Stream::ThrowPastEnd(std::int64_t offset, std::int64_t size) {
  throw ReadFailure("read past end of data at offset " + std::to_string(offset) + " (data size " +
                    std::to_string(size) + ")");
}

void Stream::RequireOpen(const char* operation) const {
  if (!open_) throw ReadFailure(std::string(operation) + " on a closed stream");
}

void Stream::Open() {
  if (open_) throw ReadFailure("stream opened twice");
  data_.clear();
  position_ = 0;
  open_ = true;
}

void Stream::LoadFromFile(const std::string& path) {
  RequireOpen("LoadFromFile");
  try {
    LoadFromBytes(platform::ReadWholeFile(path));
  } catch (const platform::FileError& error) {
    throw ReadFailure(error.what());
  }
}

void Stream::LoadFromBytes(const std::string& bytes) {
  RequireOpen("LoadFromBytes");
  data_ = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  position_ = 0;
}

void Stream::ThrowBadPosition(std::int64_t position) const {
  RequireOpen("SetPosition");
  throw ReadFailure("stream position " + std::to_string(position) + " is negative");
}

void Stream::Read(std::int64_t n, std::vector<std::uint8_t>& into) {
  RequireOpen("Read");
  if (n < 0) throw ReadFailure("read of " + std::to_string(n) + " bytes");
  const std::int64_t available = std::max<std::int64_t>(0, Size() - position_);
  const std::int64_t count = std::min(n, available);
  const std::uint8_t* first = Data() + (count > 0 ? position_ : 0);
  into.assign(first, first + count);
  position_ += count;
}

void Stream::Close() {
  std::vector<std::uint8_t>().swap(data_);
  position_ = 0;
  open_ = false;
}

}  // namespace velmora
