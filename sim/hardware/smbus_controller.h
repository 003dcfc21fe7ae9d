// The chipset's SMBus host controller as PCI Express function 0/31/4 presents itself: an Intel
// SMBus function (class 0C05) whose base address register at 0x20 (BAR4) decodes 32 bytes of
// I/O, holding the 32-byte-aligned base in bits 15:5 and 1 in bit 0. Only the configuration space is modelled;
// nothing here uses the host registers behind the base.
#pragma once

#include <cstdint>

#include "shared_values.h"
#include "sim/hardware/pcie_config_space.h"

namespace sim {

class SmbusController {
 public:
  static constexpr PcieConfigSpace::Address kAddress = {shared_values::SmbusController.bus,
                                                        shared_values::SmbusController.device,
                                                        shared_values::SmbusController.function};
  static constexpr uint64_t kBaseRegister = shared_values::SmbusIoBaseRegister.offset;
  static constexpr uint16_t kVendorIntel = 0x8086;
  static constexpr uint16_t kDeviceId = 0xA323;

  // Adds the function with its base register decoding `io_base`, a multiple of 32.
  SmbusController(PcieConfigSpace& pcie, uint16_t io_base);
  SmbusController(const SmbusController&) = delete;
  SmbusController& operator=(const SmbusController&) = delete;

  // The register's 32 bits as the firmware left them, whatever they are.
  uint32_t BaseRegister() const;
  void SetBaseRegister(uint32_t value);

 private:
  PcieConfigSpace::Function& function_;
};

}  // namespace sim
