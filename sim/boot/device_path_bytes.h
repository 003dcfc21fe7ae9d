// Device paths as the handle database compares them: byte strings of nodes, walked by the
// nodes' own lengths. A node shorter than its header ends a walk, so a broken path cannot run on.
#pragma once

#include <cstddef>
#include <string>

#include "platform/protocols/device_path.h"

namespace sim {

// Bytes in front of the end-of-entire-path node: every instance, without the end.
size_t BytesBeforeEnd(const EFI_DEVICE_PATH_PROTOCOL* path);

// Bytes up to and including the end-of-entire-path node.
size_t DevicePathBytes(const EFI_DEVICE_PATH_PROTOCOL* path);

// The path as effect texts print it.
std::string DevicePathForEffects(const EFI_DEVICE_PATH_PROTOCOL* path);

}  // namespace sim
