// The SPI access interface as another firmware module provides it, over the flash parts behind
// the SPI controller model. The module's own first four members are not for consumers; a
// consumer calling one is a fault. The others serve the most recently built live module; with
// none alive a call is a fault and EFI_INVALID_PARAMETER, as for a This of no module.
//
// The module's definitions where the interface leaves them open:
// - Component n is the n-th part behind the controller; any other is EFI_INVALID_PARAMETER.
// - ReadSfdp refuses a null buffer, a zero count and a range past the 24-bit SFDP space with
//   EFI_INVALID_PARAMETER.
// - ReadJedecId's selector is the number of ID bytes that make up the 32-bit ID, the first
//   byte shifted out most significant: 0 stands for the three of a JEDEC ID (manufacturer,
//   memory type, capacity), 1 to 4 for that many; 5 to 7 are EFI_INVALID_PARAMETER and leave
//   the ID alone.
//
// Effects: SpiCommand "component 0 read SFDP 0x000000 16 bytes",
// "component 0 read JEDEC ID 0xEF4018".
#pragma once

#include "platform/protocols/spi_access.h"
#include "platform/status.h"
#include "sim/core/live_model.h"

namespace sim {

class Firmware;
class SpiController;

class SpiAccessModule {
 public:
  explicit SpiAccessModule(const SpiController& controller);
  SpiAccessModule(const SpiAccessModule&) = delete;
  SpiAccessModule& operator=(const SpiAccessModule&) = delete;

  // Installs the interface on a new handle, before the driver or at any later time.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  SPI_ACCESS_PROTOCOL* Protocol() { return &protocol_; }
  EFI_HANDLE Handle() const { return handle_; }

 private:
  friend struct SpiAccessMembers;

  SPI_ACCESS_PROTOCOL protocol_;
  const SpiController& controller_;
  EFI_HANDLE handle_ = nullptr;
  LiveModel<SpiAccessModule> live_{this};
};

}  // namespace sim
