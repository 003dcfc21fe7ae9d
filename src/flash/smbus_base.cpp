#include "flash/smbus_base.h"

#include "lib/hardware_access.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit UINT16 SmbusIoBase = 0;

namespace {

// Bus 0, device 31, function 4, register 0x20: the I/O base address register.
constexpr UINT32 kSmbusBaseRegister = 0U << 20 | 31U << 15 | 4U << 12 | 0x20;
// Bits 15:5 hold the base; bit 0 only says that the register decodes I/O.
constexpr UINT16 kIoBaseMask = 0xFFE0;

}  // namespace

EFI_STATUS SmbusBaseStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  const auto low = static_cast<UINT16>(PcieRead32(kSmbusBaseRegister));
  // All zeros: no base assigned; all ones: no controller answers.
  if (low != 0x0000 && low != 0xFFFF) SmbusIoBase = static_cast<UINT16>(low & kIoBaseMask);
  return EFI_SUCCESS;
}

}  // namespace pcm
