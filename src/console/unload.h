// The image's Unload function, which builds that support unloading hook into the loaded image.
#pragma once

#include "platform/types.h"

namespace pcm {

// Takes the driver out of the firmware's driver model, then undoes the start-up. A failure on the
// way puts back what was taken out and is returned: the firmware then keeps the image loaded.
[[nodiscard]] EFI_STATUS EFIAPI DriverUnload(EFI_HANDLE image_handle);

}  // namespace pcm
