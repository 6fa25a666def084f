#include "source/cp936.h"

namespace velmora {

const char16_t kCp936Pairs[kCp936LeadCount * kCp936TrailCount] = {
#include "source/cp936_table.inc"
};

}  // namespace velmora
