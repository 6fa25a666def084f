// The dotted-decimal text of an address value: 16909060 gives "1.2.3.4", -1 gives "0.0.0.-1".
#pragma once

#include <string>

#include "source/address_value.h"

namespace velmora {

std::u16string AddressText(AddressValue value);

}  // namespace velmora
