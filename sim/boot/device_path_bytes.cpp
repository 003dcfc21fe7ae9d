/*
 * Measures a device path by stepping from node to node, first up to its end node and then with
 * that node included; the text form is built from the full size.
 */
#include "sim/boot/device_path_bytes.h"

#include "sim/text/device_path_text.h"

namespace sim {

namespace {

// The length is little-endian: bytes 0x04, 0x01 give 0x104, or 260.
size_t NodeLength(const EFI_DEVICE_PATH_PROTOCOL* node) { return node->Length[0] | (node->Length[1] << 8); }

const EFI_DEVICE_PATH_PROTOCOL* Next(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const uint8_t*>(node) + NodeLength(node));
}

}  // namespace

size_t BytesBeforeEnd(const EFI_DEVICE_PATH_PROTOCOL* path) {
  size_t bytes = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL* node = path;
       node->Type != END_DEVICE_PATH_TYPE || node->SubType != END_ENTIRE_DEVICE_PATH_SUBTYPE; node = Next(node)) {
    // A length of 0 would keep Next on the same node forever.
    if (NodeLength(node) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) break;
    bytes += NodeLength(node);
  }
  return bytes;
}

size_t DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL* path) {
  size_t bytes = BytesBeforeEnd(path);
  const auto* end = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const uint8_t*>(path) + bytes);
  // After a walk cut short, end is the malformed node, which adds nothing.
  return bytes + (NodeLength(end) < sizeof(EFI_DEVICE_PATH_PROTOCOL) ? 0 : NodeLength(end));
}

std::string DevicePathForEffects(const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (path == nullptr) return "null";
  return DevicePathToText(path, DevicePathBytes(path));
}

}  // namespace sim
