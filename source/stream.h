// The binary stream through which the template and the source database are read: the whole
// file mapped into memory (never copied), read from a settable position. A read returns fewer
// bytes at the end and none past it; needing a byte that a read did not return throws
// ReadFailure, and so does every read once the file has shrunk under the mapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapped_file.h"

namespace velmora {

class Stream {
 public:
  static constexpr int kModeReadWrite = 3;  // the only mode the run sets
  static constexpr int kTypeBinary = 1;     // the only type the run sets

  // Mode and type are recorded; they stay in force when the stream is closed and opened again.
  void SetMode(int mode) { mode_ = mode; }
  void SetType(int type) { type_ = type; }
  int Mode() const { return mode_; }
  int Type() const { return type_; }

  // An empty, open stream, ready for LoadFromFile. Throws ReadFailure if already open.
  void Open();
  // The stream's content becomes the whole file and Position goes to 0. Throws ReadFailure
  // naming the path and the reason if it is missing, unreadable or not a regular file, or if
  // the stream is closed.
  void LoadFromFile(const std::string& path);
  // The same from bytes in memory (tests and the fuzzer), under the same conditions. The
  // bytes are held in a buffer of exactly their size, so that a sanitizer sees any read
  // past the end.
  void LoadFromBytes(const std::string& bytes);
  // The content of owner, which must be open and stay so while this stream reads it: the same
  // bytes, without a copy, and the same loss when the file shrinks under owner's mapping. For
  // a second reader of one source, on another thread. The content counts as this stream's
  // own (another ContentId), so what a reader learned of owner is not taken for this.
  void LoadShared(const Stream& owner);

  std::int64_t Position() const { return position_; }
  // Any position from 0 on, the end and beyond included: reading there gives no byte.
  // Throws ReadFailure for a negative position or a closed stream.
  void SetPosition(std::int64_t position) {
    if (!open_ || position < 0) ThrowBadPosition(position);
    position_ = position;
  }
  std::int64_t Size() const { return size_; }

  // Replaces into with the next n bytes (fewer when fewer remain, none at the end) and
  // advances Position by as many. Throws ReadFailure for a negative n or a closed stream.
  void Read(std::int64_t n, std::vector<std::uint8_t>& into);
  bool EOS() const { return position_ >= Size(); }
  // Releases the content; the stream may be opened again with mode and type kept. Closing a
  // closed stream does nothing.
  void Close();
  bool IsOpen() const { return open_; }

  // A one-byte read that needs its byte: the next byte, or ReadFailure naming the offset.
  std::uint8_t ReadByte() {
    if (position_ >= Size()) ThrowPastEnd(position_, Size());
    const std::uint8_t byte = data_[position_++];
    RequireIntact();
    return byte;
  }

  // The loaded bytes, for readers that walk them without a call per byte: exactly Size()
  // readable bytes, none after them. Valid until the next LoadFromFile, LoadFromBytes or
  // Close. A reader that walks them calls RequireIntact before it trusts what it read.
  const std::uint8_t* Data() const { return data_; }

  // The bytes within size bytes from offset will not be read for a while: a file's pages
  // among them leave the process's memory (they read as before). Only a hint.
  void Forget(std::int64_t offset, std::int64_t size) const { Mapping().Forget(offset, size); }

  // Throws ReadFailure once the file has shrunk under the mapping: the bytes read since are
  // zeros that stand in for the lost ones, not the file's.
  void RequireIntact() const {
    if (Mapping().Damaged()) ThrowShrunk();
  }

  // Tells one content from any other this process has loaded into any stream: changes with
  // every LoadFromFile, LoadFromBytes and Close, so that what a reader derived from the bytes
  // may be kept exactly as long as the bytes.
  std::uint64_t ContentId() const { return content_id_; }

  // The failure of needing the byte at offset when the data holds size bytes.
  [[noreturn]] static void ThrowPastEnd(std::int64_t offset, std::int64_t size);

 private:
  void RequireOpen(const char* operation) const;
  [[noreturn]] void ThrowBadPosition(std::int64_t position) const;
  [[noreturn]] void ThrowShrunk() const;
  // The stream's content becomes data and size, held by mapped_ or owned_.
  void Hold(const std::uint8_t* data, std::int64_t size);
  // The mapping the content lies in: the owner's after LoadShared, else this stream's own.
  const platform::MappedFile& Mapping() const { return shared_ != nullptr ? *shared_ : mapped_; }

  platform::MappedFile mapped_;                   // the content of LoadFromFile
  std::vector<std::uint8_t> owned_;               // the content of LoadFromBytes
  const platform::MappedFile* shared_ = nullptr;  // the owner's mapping, after LoadShared
  const std::uint8_t* data_ = nullptr;
  std::int64_t size_ = 0;
  std::uint64_t content_id_ = 0;
  std::int64_t position_ = 0;
  int mode_ = 0;
  int type_ = 0;
  bool open_ = false;
};

}  // namespace velmora
