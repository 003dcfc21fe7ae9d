#include "sim/pi/firmware_info_flash.h"

#include "tools/flashmap/image.h"

namespace sim {

namespace {

constexpr uint64_t kPageBytes = 0x1000;
// The flash device map leads the image; the region comes after it.
constexpr uint64_t kMapBytes = 0x100;

}  // namespace

PlatformServicesConfig::Flash FirmwareInfoFlash(const std::vector<uint8_t>& region) {
  flashmap::Layout layout;
  layout.base = FlashImageMemory::kLowMemoryBase;
  // Rounds map and region up to whole pages: a region of 3840 bytes fills one page exactly, 3841
  // bytes take two.
  layout.size = (kMapBytes + region.size() + kPageBytes - 1) / kPageBytes * kPageBytes;
  flashmap::Region info;
  info.type = *flashmap::RegionTypeNamed("firmware-info");
  // The rounding slack falls between map and region. A 400-byte region in a 4096-byte image starts
  // at 3696.
  info.offset = layout.size - region.size();
  info.size = region.size();
  info.contents = region;
  layout.regions.push_back(info);
  return {layout.base, flashmap::BuildImage(layout), layout.base + layout.map_offset};
}

}  // namespace sim
