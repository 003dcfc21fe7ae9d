// Device path nodes and multi-instance paths. Paths arrive from firmware and from variables,
// so every operation that measures, copies or joins a path checks it first and treats a
// malformed path like an absent one. Paths returned are new pool buffers owned by the caller.
#pragma once

#include "platform/protocols/device_path.h"

namespace pcm {

inline UINT8 DpNodeType(const EFI_DEVICE_PATH_PROTOCOL* node) { return node->Type; }
inline UINT8 DpNodeSubType(const EFI_DEVICE_PATH_PROTOCOL* node) { return node->SubType; }
UINT16 DpNodeLength(const EFI_DEVICE_PATH_PROTOCOL* node);

// The address behind the node, by its Length and without any check.
const EFI_DEVICE_PATH_PROTOCOL* DpNextNode(const EFI_DEVICE_PATH_PROTOCOL* node);
EFI_DEVICE_PATH_PROTOCOL* DpNextNode(EFI_DEVICE_PATH_PROTOCOL* node);

inline bool DpIsNode(const EFI_DEVICE_PATH_PROTOCOL* node, UINT8 type, UINT8 subtype) {
  return node->Type == type && node->SubType == subtype;
}

// A node shorter than its own header: walks stop there, so a malformed path cannot hold them.
inline bool DpNodeTooShort(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return DpNodeLength(node) < sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

inline bool DpIsEndAny(const EFI_DEVICE_PATH_PROTOCOL* node) { return node->Type == END_DEVICE_PATH_TYPE; }
inline bool DpIsEndEntire(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return DpIsEndAny(node) && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

// True when `path` is a chain of nodes of at least 4 bytes each ending in a 4-byte
// end-of-entire-path node, all within `max_size` bytes (0: no limit) and within
// MaxDevicePathNodes nodes. With a limit, nothing outside the first `max_size` bytes is read.
bool DpIsValid(const EFI_DEVICE_PATH_PROTOCOL* path, UINT64 max_size);

// Bytes of the whole path, end node included; 0 for a null or malformed path.
UINT64 DpSize(const EFI_DEVICE_PATH_PROTOCOL* path);

// A copy of the whole path; null for a null or malformed path or when no pool is left.
EFI_DEVICE_PATH_PROTOCOL* DpDuplicate(const EFI_DEVICE_PATH_PROTOCOL* path);

// The instances of `path` followed by those of `instance`; with no path, a copy of the
// instance. Null when the instance is absent, either is malformed, or no pool is left.
EFI_DEVICE_PATH_PROTOCOL* DpAppendInstance(const EFI_DEVICE_PATH_PROTOCOL* path,
                                           const EFI_DEVICE_PATH_PROTOCOL* instance);

// Takes out the instance at *cursor as a single-instance copy and moves *cursor to the next
// instance (null after the last). *size receives the instance's bytes with its end node. The
// path is written to while the copy is made and restored, so it must be the caller's own.
// A null or malformed path at the cursor gives null and leaves *cursor as it was; a copy that
// fails gives null with the cursor moved on.
EFI_DEVICE_PATH_PROTOCOL* DpNextInstance(EFI_DEVICE_PATH_PROTOCOL** cursor, UINT64* size);

}  // namespace pcm
