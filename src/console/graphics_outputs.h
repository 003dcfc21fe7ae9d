// Display outputs of a graphics controller: a text output device drawn on a display is listed
// in ConOutDev and ErrOutDev by the controller's displays rather than by its own path.
#pragma once

#include "platform/protocols/device_path.h"
#include "platform/types.h"

namespace pcm {

// True when the path leads through a graphics output and a PCI I/O controller; the
// controller's display outputs are then appended to both device lists (when there are any).
bool GraphicsOutputsForDevice(EFI_DEVICE_PATH_PROTOCOL* device_path);

// A new multi-instance path of the display outputs below the controller, in the order they
// were found and searching through controller nodes, or null when there is none.
EFI_DEVICE_PATH_PROTOCOL* CollectDisplayChildren(EFI_HANDLE controller);

}  // namespace pcm
