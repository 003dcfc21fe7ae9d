// The chipset's SPI flash controller at PCI Express 0/31/5 with the flash parts behind it. Its
// configuration space holds the vendor and device ID, the class and BAR0, a 32-bit memory BAR
// decoding the controller's 4 KiB; behind BAR0 are the registers a BIOS reads:
//   0x00          BIOS flash primary region: region 1's base and limit, as its register has them
//   0x04          hardware sequencing status: FDV (bit 14) and FDOPSS (bit 13) set, as for a
//                 descriptor read with its signature and no override strap; no cycle has run
//   0x50          BIOS region access: bits 7:0 read, 15:8 write, from the descriptor's BIOS master
//   0x54 + 4 n    flash region n (n = 0-5), loaded from the descriptor's region section
//   0xB4          descriptor observability control: bits 14:12 select a section, bits 11:2 a
//                 word; the reserved bits read 0
//   0xB8          the selected descriptor word, as often as it is read
// Other registers read as zero; every register but 0xB4 ignores writes. The model stays at the BAR the board gave,
// whatever is written to the BAR later. The descriptor's BIOS region (region 1) appears in memory
// directly below 4 GiB, as the chipset decodes it: erased flash, reading as ones and ignoring
// stores.
#pragma once

#include <cstdint>
#include <vector>

#include "shared_values.h"
#include "sim/hardware/bus.h"
#include "sim/hardware/flash_descriptor.h"
#include "sim/hardware/pcie_config_space.h"
#include "sim/hardware/spi_flash_part.h"

namespace sim {

struct SpiControllerConfig {
  uint64_t bar = 0xFE010000;  // 4 KiB aligned, below 4 GiB
  uint16_t vendor_id = 0x8086;
  uint16_t device_id = 0xA324;
  // Component 0 first; the descriptor's densities are their sizes.
  std::vector<SpiFlashPartConfig> parts = {SpiFlashPartConfig{}};
  FlashDescriptorConfig descriptor;
};

class SpiController {
 public:
  static constexpr PcieConfigSpace::Address kAddress = {
      shared_values::SpiController.bus, shared_values::SpiController.device, shared_values::SpiController.function};
  static constexpr uint64_t kRegisterBytes = 0x1000;

  SpiController(HardwareBus& bus, PcieConfigSpace& pcie, const SpiControllerConfig& config);
  SpiController(const SpiController&) = delete;
  SpiController& operator=(const SpiController&) = delete;

  const FlashDescriptor& Descriptor() const { return descriptor_; }
  size_t PartCount() const { return parts_.size(); }
  const SpiFlashPart& Part(size_t component) const { return parts_[component]; }

 private:
  uint32_t Register(uint64_t offset) const;

  std::vector<SpiFlashPart> parts_;
  FlashDescriptor descriptor_;
  uint32_t descriptor_control_ = 0;
};

}  // namespace sim
