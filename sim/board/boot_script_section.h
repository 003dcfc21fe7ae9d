// [boot_script]: another module that records the S3 boot script.
#pragma once

#include "sim/pi/platform_services.h"

namespace sim {

struct BoardSection;

// The module, as the platform's services set it up: absent without the section.
using BootScriptDescription = PlatformServicesConfig::BootScript;

extern const BoardSection kBootScriptSection;

}  // namespace sim
