// EFI_STATUS values by their UEFI names, for failure messages, effects and fwsim.
#pragma once

#include <string>

#include "platform/status.h"

namespace sim {

// "EFI_NOT_FOUND"; an unnamed value prints as its hex code.
std::string StatusName(EFI_STATUS status);

}  // namespace sim
