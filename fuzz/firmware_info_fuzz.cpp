// The firmware information query over arbitrary regions, every kind and a few capacities. The
// input is the region: the flash device map names it (its digest waived, so that each input
// needs no new map) and it ends the mapped flash image, so that a read past it faults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/core/firmware.h"
#include "sim/pi/flash_candidates.h"
#include "sim/pi/platform_services.h"
#include "strings/firmware_info.h"
#include "tools/flashmap/image.h"

namespace {

constexpr uint64_t kImageBytes = 0x2000;
constexpr uint64_t kMapBytes = 0x100;
constexpr uint64_t kLargestRegion = kImageBytes - kMapBytes;
// The one entry of the map, and its offset and size fields.
constexpr uint64_t kEntry = flashmap::kHeaderBytes;
constexpr uint64_t kRegionOffsetField = kEntry + 0x20;
constexpr uint64_t kRegionSizeField = kEntry + 0x28;

std::vector<uint8_t> Little64(uint64_t value) {
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// One firmware and driver for the whole run; each input rewrites the region and its entry.
struct Platform {
  Platform() : services(firmware, Config()) {
    if (EFI_ERROR(firmware.LoadDriver(sim::LinkedDriver()))) std::abort();
  }

  static sim::PlatformServicesConfig Config() {
    flashmap::Layout layout;
    layout.base = sim::FlashImageMemory::kLowMemoryBase;
    layout.size = kImageBytes;
    flashmap::Region region;
    region.type = *flashmap::RegionTypeNamed("firmware-info");
    region.offset = kMapBytes;
    region.size = kLargestRegion;
    region.attributes = flashmap::kUnverified;
    layout.regions.push_back(region);
    sim::PlatformServicesConfig config;
    config.flash = {layout.base, flashmap::BuildImage(layout), layout.base};
    config.pcd = sim::FlashSupportTokens();
    config.hash = sim::Arrival::BeforeDriver;
    return config;
  }

  sim::Firmware firmware;
  sim::PlatformServices services;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Platform platform;
  if (size > kLargestRegion) return -1;
  sim::FlashImageMemory& flash = *platform.services.Flash();
  const uint64_t offset = kImageBytes - size;
  flash.Write(offset, {data, data + size});
  flash.Write(kRegionOffsetField, Little64(offset));
  flash.Write(kRegionSizeField, Little64(size));

  for (INT32 kind = -1; kind <= 9; ++kind) {
    for (UINT64 room : {UINT64{0}, UINT64{11}, UINT64{32}, UINT64{kLargestRegion}}) {
      std::vector<CHAR16> buffer(room + 1, u'\xFFFF');
      UINT64 capacity = room;
      const EFI_STATUS status =
          pcm::FirmwareInfoGet(static_cast<pcm::FirmwareInfoKind>(kind), &capacity, buffer.data());
      // What a caller relies on: a text within the room it gave, terminated where it says.
      if (status == EFI_SUCCESS && (capacity == 0 || capacity > room || buffer[capacity - 1] != 0)) std::abort();
      if (buffer[room] != u'\xFFFF') std::abort();
    }
  }
  return 0;
}
