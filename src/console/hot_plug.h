// Devices that can come and go while the firmware runs (USB and PC Card) are recognised by
// their device path alone.
#pragma once

#include "platform/protocols/device_path.h"

namespace pcm {

// True when any node of any instance is a USB, USB class, USB WWID or PC Card node.
bool IsHotPlugDevicePath(const EFI_DEVICE_PATH_PROTOCOL* device_path);

}  // namespace pcm
