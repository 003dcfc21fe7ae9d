// The I/O base of the chipset's SMBus controller, read once at start-up from its PCI Express
// configuration space (function 0/31/4).
#pragma once

#include "lib/driver_state.h"
#include "platform/tables/system_table.h"

namespace pcm {

// 0 while no base was recorded.
extern UINT16 SmbusIoBase;

// The start-up step; always EFI_SUCCESS.
[[nodiscard]] EFI_STATUS SmbusBaseStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
