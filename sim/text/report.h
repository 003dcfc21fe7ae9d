// Readable reports of the simulated firmware's state, as fwsim prints them and as tests quote
// them in failure messages.
#pragma once

#include <string>
#include <vector>

#include "platform/tables/boot_services.h"
#include "sim/core/firmware.h"

namespace sim {

// Opens that say who uses a protocol; GET_PROTOCOL and friends are momentary and not shown.
inline constexpr UINT32 kHoldingOpens =
    EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;

// Every handle in creation order: its device path, its protocols by name and, for each
// protocol, the agents that hold it BY_DRIVER, EXCLUSIVE or BY_CHILD_CONTROLLER.
std::string DescribeHandleDatabase(const Firmware& firmware);

// The named global variables with their attributes and contents as device paths.
std::string DescribeDevicePathVariables(const Firmware& firmware, const std::vector<std::u16string>& names);

// The effects recorded from index `first` on, one per line, leaving out the `hidden` kinds.
std::string DescribeEffects(const EffectsLog& effects, size_t first = 0, const std::vector<EffectKind>& hidden = {});

}  // namespace sim
