// A driver started on a board whose flash image flashmap laid out: the image in memory at the
// simulator's low flash base with the table at its start, the table's address in the PCD
// database, and the SHA-256 hash protocol present unless a test says otherwise.
#pragma once

#include <cstring>
#include <vector>

#include "flash/flash_map.h"
#include "sim/pi/flash_candidates.h"
#include "tests/support/boot_script_fixture.h"
#include "tools/flashmap/image.h"

namespace flash_map_test {

// Written out where the value is the point: a wrong constant in the driver must show.
inline const flashmap::Guid kDataRegion = *flashmap::RegionTypeNamed("data");
inline const flashmap::Guid kBoardRegion = *flashmap::RegionTypeNamed("board");
inline const flashmap::Guid kOtherRegion = *flashmap::ParseGuid("0B5E0001-0000-4000-8000-000000000001");
inline constexpr EFI_GUID kDataRegionGuid = {
    0xD9DDACA2, 0x0816, 0x48F3, {0xAD, 0xED, 0x6B, 0x71, 0x65, 0x6B, 0x24, 0x8A}};
inline constexpr EFI_GUID kOtherRegionGuid = {0x0B5E0001, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

inline constexpr uint64_t kFlashBase = sim::FlashImageMemory::kLowMemoryBase;
inline constexpr uint64_t kImageSize = 0x20000;
// Header fields, for tests that break them.
inline constexpr uint64_t kMapLengthField = 0x04;
inline constexpr uint64_t kEntryOffsetField = 0x08;
inline constexpr uint64_t kEntrySizeField = 0x0C;
inline constexpr uint64_t kHashTypeField = 0x10;

// The table's first entry lies at the image's 0x1C; entry k at 0x1C + 0x54 k.
inline uint64_t EntryAt(size_t k) { return flashmap::kHeaderBytes + uint64_t{flashmap::kEntryBytes} * k; }

template <class T>
void Put(std::vector<uint8_t>& image, uint64_t at, T value) {
  std::memcpy(image.data() + at, &value, sizeof value);
}

inline flashmap::Region RegionOf(const flashmap::Guid& type, uint64_t offset, uint64_t size, uint8_t fill,
                                 uint32_t attributes = 0) {
  flashmap::Region region;
  region.type = type;
  region.offset = offset;
  region.size = size;
  region.fill = fill;
  region.attributes = attributes;
  return region;
}

inline flashmap::Region BoardRegionOf(uint16_t sku, uint16_t key, uint64_t offset, uint16_t flags = 0) {
  flashmap::Region region = RegionOf(kBoardRegion, offset, 0x1000, static_cast<uint8_t>(offset >> 12));
  region.id = flashmap::BoardRegionId(sku, key, flags);
  return region;
}

inline flashmap::Layout LayoutOf(std::vector<flashmap::Region> regions) {
  flashmap::Layout layout;
  layout.size = kImageSize;
  layout.base = kFlashBase;
  layout.regions = std::move(regions);
  return layout;
}

class DeviceMapTest : public boot_test::BootTest {
 protected:
  // A platform with the PCD database (the boot script's record tokens too, which the driver
  // reads) and the hash protocol, before the driver.
  static sim::PlatformServicesConfig Platform() {
    sim::PlatformServicesConfig config;
    config.pcd = boot_test::WithRecordTokens(sim::FlashSupportTokens());
    config.hash = sim::Arrival::BeforeDriver;
    return config;
  }

  // Lays the image out, patched by `patch` (which reseals the header if it wants it sound).
  template <class Patch>
  EFI_STATUS Boot(const flashmap::Layout& layout, Patch patch, sim::PlatformServicesConfig config = Platform()) {
    std::vector<uint8_t> image = flashmap::BuildImage(layout);
    patch(image);
    config.flash = sim::PlatformServicesConfig::Flash{layout.base, image, layout.base + layout.map_offset};
    return Load(config);
  }
  EFI_STATUS Boot(const flashmap::Layout& layout, sim::PlatformServicesConfig config = Platform()) {
    return Boot(
        layout, [](std::vector<uint8_t>&) {}, std::move(config));
  }

  // Changes region bytes after start-up, as reprogramming the flash would.
  void Reprogram(uint64_t offset, std::vector<uint8_t> bytes) { platform_->Flash()->Write(offset, bytes); }

  EFI_STATUS Find(const EFI_GUID& type, UINT8 instance) { return pcm::FlashMapFind(type, instance, &address_, &size_); }

  EFI_PHYSICAL_ADDRESS address_ = 0;
  UINT64 size_ = 0;
};

}  // namespace flash_map_test
