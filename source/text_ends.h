// Where long texts end, learned once per stretch of the data. A reader that keeps only a
// text's first 255 characters still needs the place of its end, and reaching it walks the
// whole text; ranges may lead to any number of places inside one long text, and each would
// walk the rest of it again. The walks of any two places merge where they meet: a text's
// characters are parsed from its start, and every walk crosses each block of the data (a
// fixed number of bytes) at its first or its second byte, depending on whether a pair
// straddles the block's start. So the end is remembered for both ways into every block a walk
// crossed, and a later walk stops at the first block it meets whose end is known. Leading
// spaces are skipped the same way: where a run of spaces ends is remembered for every block
// it covers. Every byte of the data is then walked at most three times in all (twice for the
// ends, once for the spaces), and each question walks less than a block besides.
//
// Only texts longer than what is kept of them, or that start with a space, are asked about,
// and the memory comes in pages for the part of the data their walks crossed: an ordinary
// source's texts never get here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

class TextEnds {
 public:
  static constexpr std::int64_t kBlockSize = 512;  // bytes of the data a remembered end covers
  // EndFrom's answer for a text that has no end before the end of the data.
  static constexpr std::int64_t kRunsPastEnd = -1;

  // The end of the text whose characters are parsed from offset x on (x a character's start,
  // below size): the offset right behind its zero byte; size when its last character is a
  // lead byte that is the data's last byte, which is dropped; kRunsPastEnd when the data ends
  // right after a whole character, so that reading on fails. Adds the bytes it walked to walked.
  std::int64_t EndFrom(const std::uint8_t* data, std::int64_t size, std::int64_t x,
                       std::int64_t& walked);
  // The first offset from x on (x below size) whose byte is not a space (0x20), or size.
  // Adds the bytes it walked to walked.
  std::int64_t SpacesEnd(const std::uint8_t* data, std::int64_t size, std::int64_t x,
                         std::int64_t& walked);
  // Forgets everything, for other data.
  void Clear();

 private:
  static constexpr std::int64_t kUnknown = 0;          // no value stored has it (see Block)
  static constexpr std::int64_t kBlocksPerPage = 512;  // a page covers 256 KiB of data

  // What is known of one block; 0 means not yet known.
  struct Block {
    std::int64_t end[2] = {kUnknown, kUnknown};  // EndFrom of its first and second byte
    std::int64_t spaces_end = kUnknown;          // SpacesEnd of its first byte, plus one
  };

  const Block* Find(std::int64_t block) const;
  Block& At(std::int64_t block);

  std::vector<std::unique_ptr<Block[]>> pages_;
  std::vector<std::int64_t> crossed_;  // the ways into blocks a walk took, to be filled in
};

}  // namespace velmora
