#include "jet/index_nodes.h"

#include <cstring>
#include <span>
#include <utility>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_packing.h"
#include "jet/index_page.h"

namespace jet {

using index_packing::Group;
using index_packing::Pack;
using index_packing::Packing;
using index_page::kLeafRowPointerSize;
using index_page::kNodePointerSize;

void BuildNodeLevels(std::vector<IndexChild> level, std::uint32_t table_page,
                     std::uint32_t root_page, const IndexPageSink& sink, BuiltIndex& built) {
  // A node page holds an entry for each child but its last, the tail. The pages of a level
  // wait for the level above to learn their siblings.
  IndexPageHeader header;
  header.leaf = false;
  header.table_page = table_page;
  std::vector<std::vector<std::uint8_t>> waiting;  // node pages of the level below
  for (;;) {
    ++built.levels;
    const std::size_t m = level.size();
    const auto key_of = [&](std::size_t j) {
      return std::span<const std::uint8_t>(level[j].last_key);
    };
    std::vector<Group> groups;
    for (std::size_t begin = 0; begin < m;) {
      // Entries for children begin..end-2, the tail end-1.
      Packing p = Pack(begin, m - 1, kNodePointerSize, key_of);
      std::size_t end = p.end + 1;
      if (m - end == 1) {
        // One child left over would make a page of its own: this page gives up its tail to it.
        if (end - begin < 3) throw Error("index: the keys are too long for a node page");
        end -= 1;
        p = Pack(begin, end - 1, kNodePointerSize, key_of);
      }
      groups.push_back(Group{begin, end, p.prefix});
      begin = end;
    }
    const bool root = groups.size() == 1;
    std::vector<IndexChild> above(groups.size());
    for (IndexChild& c : above) {
      c.page = root ? root_page : sink.allocate();
      built.pages.push_back(c.page);
    }
    for (std::size_t g = 0; g < groups.size() && !waiting.empty(); ++g) {
      for (std::size_t j = groups[g].begin; j < groups[g].end; ++j) {
        std::uint8_t* below = waiting[j].data();
        Put32(below + index_page::kPrevPageOffset, j > groups[g].begin ? level[j - 1].page : 0);
        Put32(below + index_page::kNextPageOffset, j + 1 < groups[g].end ? level[j + 1].page : 0);
        sink.write(level[j].page, below);
      }
    }
    std::vector<std::vector<std::uint8_t>> pages(groups.size(),
                                                 std::vector<std::uint8_t>(format::kPageSize));
    for (std::size_t g = 0; g < groups.size(); ++g) {
      header.tail_page = level[groups[g].end - 1].page;
      IndexPageWriter writer(pages[g].data(), header, groups[g].prefix);
      for (std::size_t j = groups[g].begin; j + 1 < groups[g].end; ++j) {
        std::uint8_t pointer[kNodePointerSize];
        std::memcpy(pointer, level[j].last_pointer.data(), kLeafRowPointerSize);
        EncodeChildPage(level[j].page, pointer + kLeafRowPointerSize);
        writer.Add(level[j].last_key.data(), level[j].last_key.size(), pointer, sizeof pointer);
      }
      writer.Finish();
      above[g].last_key = level[groups[g].end - 1].last_key;
      above[g].last_pointer = level[groups[g].end - 1].last_pointer;
    }
    if (root) {
      sink.write(root_page, pages[0].data());
      return;
    }
    waiting = std::move(pages);
    level = std::move(above);
  }
}

}  // namespace jet
