// OpenProtocol attributes as the UEFI names them, for effects, reports and failure messages.
#pragma once

#include <string>

#include "platform/types.h"

namespace sim {

// "BY_DRIVER|EXCLUSIVE"; a value with no known bit is printed in hex.
std::string OpenAttributesText(UINT32 attributes);

}  // namespace sim
