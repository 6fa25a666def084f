// The reading state that the procedures of reading, the target side and the run share. The
// window owns one for the life of the program; headless front ends and tests own their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/address_value.h"
#include "source/stream.h"
#include "source/text_memory.h"

namespace velmora {

struct ReadingState {
  std::unique_ptr<Stream> SourceStream;  // made and released by each run
  std::vector<std::uint8_t> ByteBuffer;  // the bytes of the last multi-byte read
  AddressValue FirstIndexOffset;         // header field at offset 0
  AddressValue LastIndexOffset;          // header field at offset 4
  AddressValue StartAddress;             // start address of the current range
  std::int32_t RecordOffset = 0;         // moved by a mode-2 redirect
  std::uint8_t RedirectMode = 0;         // mode byte of the current record
  std::u16string CountryText;
  std::u16string LocalText;
  TextMemory Memory;  // the reader's own: what it learned of SourceStream's current content
};

}  // namespace velmora
