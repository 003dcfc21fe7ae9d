// A flash image that holds the firmware information region (tools/flashmap/firmware_info.h)
// where its flash device map says, laid out with flashmap, for a board whose
// [firmware_information] gives the region without a flash image of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/pi/platform_services.h"
#include "tools/flashmap/firmware_info.h"

namespace sim {

using flashmap::FirmwareInfoFields;
using flashmap::FirmwareInfoRegion;

// A flash image at FlashImageMemory::kLowMemoryBase whose flash device map names `region` as
// the firmware information region, its digest recorded; the region ends the image, so that
// the byte after it is not mapped.
PlatformServicesConfig::Flash FirmwareInfoFlash(const std::vector<uint8_t>& region);

}  // namespace sim
