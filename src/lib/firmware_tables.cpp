/*
 * Storage for the shared firmware pointers, constant-initialised to null so that no constructor
 * must run first.
 */
#include "lib/firmware_tables.h"

namespace pcm {

DRIVER_STATE constinit EFI_HANDLE ImageHandle = nullptr;
DRIVER_STATE constinit EFI_SYSTEM_TABLE* SystemTable = nullptr;
DRIVER_STATE constinit EFI_BOOT_SERVICES* BootServices = nullptr;
DRIVER_STATE constinit EFI_RUNTIME_SERVICES* RuntimeServices = nullptr;

}  // namespace pcm
