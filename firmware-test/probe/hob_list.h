// The platform's HOB list, as an earlier boot phase would hand it over: the hand-off information
// table first, a GUID extension HOB of the platform's own, and the end of the list, published
// as a configuration table.
#pragma once

#include "platform/types.h"

namespace fwtest {

[[nodiscard]] EFI_STATUS InstallHobList();

}  // namespace fwtest
