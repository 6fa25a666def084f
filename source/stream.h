// The binary stream through which the template and the source database are read: the whole
// file held in memory, read from a settable position. A read returns fewer bytes at the end and
// none past it; needing a byte that a read did not return throws ReadFailure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class Stream {
 public:
  static constexpr int kModeReadWrite = 3;  // the only mode the run sets
  static constexpr int kTypeBinary = 1;     // the only type the run sets

  void SetMode(int mode);
  void SetType(int type);
  // An empty, open stream, ready for LoadFromFile. Fails if already open.
  void Open();
  // The stream's content becomes the whole file. Throws ReadFailure naming the path and the
  // reason if it is missing or unreadable, or if the stream is not open.
  void LoadFromFile(const std::string& path);
  std::int64_t Position() const { return position_; }
  void SetPosition(std::int64_t position);
  std::int64_t Size() const { return static_cast<std::int64_t>(data_.size()); }
  // Replaces into with the next n bytes (fewer when fewer remain, none at the end) and
  // advances Position by as many.
  void Read(std::int64_t n, std::vector<std::uint8_t>& into);
  bool EOS() const { return position_ >= Size(); }
  // Releases the content; the stream may be opened again with mode and type kept.
  void Close();
  bool IsOpen() const { return open_; }

  // The one-byte read of the text reader: the next byte, or ReadFailure naming the offset.
  std::uint8_t ReadByte() {
    if (position_ >= Size()) ThrowPastEnd(position_);
    return data_[static_cast<std::size_t>(position_++)];
  }

  [[noreturn]] static void ThrowPastEnd(std::int64_t offset);

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
  int mode_ = 0;
  int type_ = 0;
  bool open_ = false;
};

}  // namespace velmora
