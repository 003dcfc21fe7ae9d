// A driver loaded on a board with flash hardware: the SPI controller at 0/31/5 with its parts,
// the SPI access module, the DXE services' memory space map with the flash window, and the
// platform configuration values the flash support reads and writes.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/startup.h"
#include "platform/memory.h"
#include "sim/pi/flash_candidates.h"
#include "tests/support/boot_script_fixture.h"

namespace flash_test {

// The simulator spells these out itself, so that a wrong constant in the driver shows.
using sim::kBiosMappedBaseSpace;
using sim::kBiosMappedBaseToken;
inline constexpr const EFI_GUID& kDeviceInfoSpace = sim::kFlashDeviceInfoSpace;
inline constexpr uint64_t kWindowBase = 0xFF300000;
inline constexpr uint64_t kWindowSize = 0x00D00000;
inline constexpr uint64_t kSpiBar = 0xFE010000;
inline constexpr uint64_t kMiB = 1 << 20;

// A memory space map with RAM below 2 GiB and the top 16 MiB as uncached memory-mapped I/O
// that may be marked for runtime use.
inline sim::MemorySpaceMap FlashWindowMap(uint64_t window_capabilities = EFI_MEMORY_UC | EFI_MEMORY_RUNTIME) {
  sim::MemorySpaceMap map;
  EXPECT_STATUS(EFI_SUCCESS, map.Add(EfiGcdMemoryTypeSystemMemory, 0, 0x80000000, EFI_MEMORY_WB));
  EXPECT_STATUS(EFI_SUCCESS, map.Add(EfiGcdMemoryTypeMemoryMappedIo, 0xFF000000, 16 * kMiB, window_capabilities));
  EXPECT_STATUS(EFI_SUCCESS, map.SetAttributes(0xFF000000, 16 * kMiB, EFI_MEMORY_UC));
  return map;
}

// One 16 MiB part: descriptor region 0 (4 KiB), the BIOS region from 0x500000, region 8 at
// the top 2 MiB.
inline sim::SpiControllerConfig OnePartController() {
  sim::SpiControllerConfig controller;
  controller.bar = kSpiBar;
  controller.parts = {sim::SpiFlashPartConfig{}};
  controller.descriptor.regions[0] = sim::FlashRegionRange{0, 0xFFF};
  controller.descriptor.regions[1] = sim::FlashRegionRange{0x500000, 0xFFFFFF};
  controller.descriptor.bios_read_access = 0b11;
  controller.descriptor.bios_write_access = 0b10;
  return controller;
}

inline sim::FlashPartCandidate SfdpCandidate() {
  sim::FlashPartCandidate candidate{sim::kSfdpFlashToken};
  candidate.device_id = sim::kSfdpDeviceId;
  candidate.interface_params = sim::SpiParamsValue({});
  return candidate;
}

// FlashDevice is byte-packed: tests compare copies of its wider fields (+field), never references.
class FlashTest : public boot_test::BootTest {
 protected:
  // The controller, the SPI access module, the memory space map, the flash support's values
  // and the boot script's record tokens, which the driver reads too.
  // The generic SFDP candidate is there unless `candidates` describe it otherwise, as every
  // platform build defines it.
  static sim::PlatformServicesConfig Board(std::vector<sim::FlashPartCandidate> candidates = {},
                                           uint32_t selected_token = 0) {
    sim::PlatformServicesConfig config;
    config.pcd = boot_test::WithRecordTokens(sim::FlashSupportTokens(std::move(candidates), selected_token));
    config.memory_space = FlashWindowMap();
    config.spi_controller = OnePartController();
    config.spi_access = sim::Arrival::BeforeDriver;
    return config;
  }

  uint32_t Pcd32(const EFI_GUID& space, UINTN token) {
    std::optional<std::vector<uint8_t>> value = platform_->Pcd()->Value(space, token);
    EXPECT_TRUE(value && value->size() == 4);
    return value && value->size() == 4
               ? static_cast<uint32_t>((*value)[0] | (*value)[1] << 8 | (*value)[2] << 16 | uint32_t{(*value)[3]} << 24)
               : 0;
  }
  uint32_t SelectedToken() { return Pcd32(kDeviceInfoSpace, sim::kSelectedFlashToken); }

  EFI_STATUS Shutdown() { return pcm::ShutdownSequence(firmware_.DriverImageHandle(), firmware_.SystemTable()); }
};

}  // namespace flash_test
