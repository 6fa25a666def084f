#include "platform/running_mark.h"

namespace velmora::platform {

// No installer looks for it here: the programs are not installed by ours.
void HoldRunningMark() {}

}  // namespace velmora::platform
