// Readable reports of the simulated firmware's state, as fwsim prints them and as tests quote
// them in failure messages.
#pragma once

#include <string>
#include <vector>

#include "sim/core/firmware.h"

namespace sim {

// Every handle in creation order: its device path, its protocols by name and, for each
// protocol, the agents that hold it BY_DRIVER, EXCLUSIVE or BY_CHILD_CONTROLLER.
std::string DescribeHandleDatabase(const Firmware& firmware);

// The named global variables with their attributes and contents as device paths.
std::string DescribeDevicePathVariables(const Firmware& firmware, const std::vector<std::u16string>& names);

// The effects recorded from index `first` on, one per line, leaving out the `hidden` kinds.
std::string DescribeEffects(const EffectsLog& effects, size_t first = 0, const std::vector<EffectKind>& hidden = {});

}  // namespace sim
