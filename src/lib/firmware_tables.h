// The process-wide firmware pointers. The first two start-up steps write them before anything
// else runs; every other part of the driver only reads them.
#pragma once

#include "lib/driver_state.h"
#include "platform/tables/system_table.h"

namespace pcm {

extern EFI_HANDLE ImageHandle;
extern EFI_SYSTEM_TABLE* SystemTable;
extern EFI_BOOT_SERVICES* BootServices;
extern EFI_RUNTIME_SERVICES* RuntimeServices;

}  // namespace pcm
