// The firmware side of the UEFI driver model: controllers offered to driver bindings and taken
// back. Besides the two services, removing an interface and opening one exclusively disconnect
// the drivers that hold it.
#pragma once

#include "sim/core/firmware.h"

namespace sim {

// `driver_images` is null or a null-terminated array of driver binding handles to try first.
[[nodiscard]] EFI_STATUS Connect(Firmware& firmware, EFI_HANDLE controller, EFI_HANDLE* driver_images,
                                 EFI_DEVICE_PATH_PROTOCOL* remaining_path, bool recursive);
[[nodiscard]] EFI_STATUS Disconnect(Firmware& firmware, EFI_HANDLE controller, EFI_HANDLE driver_image,
                                    EFI_HANDLE child);

}  // namespace sim
