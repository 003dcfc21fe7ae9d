// EFI_STATUS values by their UEFI names, for failure messages, effects and fwsim.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace sim {

// "EFI_NOT_FOUND"; an unnamed value prints as its hex code.
std::string StatusName(EFI_STATUS status);
// The status of a name StatusName gives; none for another text.
std::optional<EFI_STATUS> StatusNamed(std::string_view name);

}  // namespace sim
