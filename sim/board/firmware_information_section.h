// [firmware_information]: the flash region of the firmware identification texts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct BoardSection;

// The region's bytes, in a flash of its own; none: no such region.
using FirmwareInformationRegion = std::optional<std::vector<uint8_t>>;

extern const BoardSection kFirmwareInformationSection;

}  // namespace sim
