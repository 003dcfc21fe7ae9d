/*
 * Walks a device path node by node and answers at the first one whose type and subtype mark a
 * removable device.
 */
#include "console/hot_plug.h"

#include "lib/device_path.h"

namespace pcm {

namespace {

bool IsHotPlugNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  // Subtypes repeat across types: 5 is USB under messaging but a controller under hardware.
  switch (DpNodeType(node)) {
    case MESSAGING_DEVICE_PATH: {
      UINT8 subtype = DpNodeSubType(node);
      return subtype == MSG_USB_DP || subtype == MSG_USB_CLASS_DP || subtype == MSG_USB_WWID_DP;
    }
    case HARDWARE_DEVICE_PATH: return DpNodeSubType(node) == HW_PCCARD_DP;
    default: return false;
  }
}

}  // namespace

bool IsHotPlugDevicePath(const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  // End-of-instance nodes are walked over: a hot-plug node in any instance counts.
  for (const EFI_DEVICE_PATH_PROTOCOL* node = device_path; !DpIsEndEntire(node); node = DpNextNode(node)) {
    // DpNextNode steps by the node's own length, so a bad one could stall the walk.
    if (DpNodeTooShort(node)) return false;
    if (IsHotPlugNode(node)) return true;
  }
  return false;
}

}  // namespace pcm
