/*
 * Measures, copies, joins and splits UEFI device paths, byte-packed chains in which each node's
 * length leads to the next. DpIsValid is the gate: DpSize returns 0 for a path it rejects, and
 * DpDuplicate and DpAppendInstance turn that 0 into null. EndOfPath has no bound of its own, so it
 * may only follow a successful check. Results are fresh pool allocations.
 */
#include "lib/device_path.h"

#include "build_settings.h"
#include "lib/mem.h"
#include "lib/pool.h"
#include "lib/unaligned.h"

namespace pcm {

namespace {

constexpr UINT64 kNodeHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);
constexpr UINT64 kNoLimit = ~0ULL;

UINT64 OffsetBetween(const EFI_DEVICE_PATH_PROTOCOL* start, const EFI_DEVICE_PATH_PROTOCOL* node) {
  return static_cast<UINT64>(reinterpret_cast<const UINT8*>(node) - reinterpret_cast<const UINT8*>(start));
}

// The first end-of-entire-path node of a path that DpIsValid accepted.
template <class Node>
Node* EndOfPath(Node* path) {
  Node* node = path;
  while (!DpIsEndEntire(node)) node = DpNextNode(node);
  return node;
}

}  // namespace

UINT16 DpNodeLength(const EFI_DEVICE_PATH_PROTOCOL* node) { return LoadU16(node->Length); }

const EFI_DEVICE_PATH_PROTOCOL* DpNextNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(node) + DpNodeLength(node));
}

EFI_DEVICE_PATH_PROTOCOL* DpNextNode(EFI_DEVICE_PATH_PROTOCOL* node) {
  return const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DpNextNode(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node)));
}

bool DpIsValid(const EFI_DEVICE_PATH_PROTOCOL* path, UINT64 max_size) {
  UINT64 limit = max_size == 0 ? kNoLimit : max_size;
  if (limit < kNodeHeaderSize) return false;

  // Before each node is read, room for its header (and at the least an end node) is left
  // within the limit, so the walk never reads past it.
  UINT64 total = 0;
  UINT32 nodes = 0;
  const EFI_DEVICE_PATH_PROTOCOL* node = path;
  while (!DpIsEndEntire(node)) {
    UINT16 length = DpNodeLength(node);
    // A length of 0 would keep the walk on the same node forever, and 1 to 3 would land inside its
    // header.
    if (length < kNodeHeaderSize) return false;
    if (length > kNoLimit - total) return false;
    total += length;
    // With a limit of 20 and 4-byte headers, a first node of 16 bytes passes, leaving exactly an
    // end node's room, while one of 17 is refused.
    if (total > limit - kNodeHeaderSize) return false;
    // A setting of 0 switches the node count off; a setting of 3 accepts at most two nodes before
    // the end node.
    if (MaxDevicePathNodes != 0 && ++nodes >= MaxDevicePathNodes) return false;
    node = DpNextNode(node);
  }
  return DpNodeLength(node) == END_DEVICE_PATH_LENGTH;
}

UINT64 DpSize(const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (path == nullptr || !DpIsValid(path, 0)) return 0;
  const EFI_DEVICE_PATH_PROTOCOL* end = EndOfPath(path);
  return OffsetBetween(path, end) + DpNodeLength(end);
}

EFI_DEVICE_PATH_PROTOCOL* DpDuplicate(const EFI_DEVICE_PATH_PROTOCOL* path) {
  UINT64 size = DpSize(path);
  if (size == 0) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAllocCopy(size, path));
}

EFI_DEVICE_PATH_PROTOCOL* DpAppendInstance(const EFI_DEVICE_PATH_PROTOCOL* path,
                                           const EFI_DEVICE_PATH_PROTOCOL* instance) {
  if (path == nullptr) return DpDuplicate(instance);
  if (instance == nullptr) return nullptr;
  UINT64 path_size = DpSize(path);
  UINT64 instance_size = DpSize(instance);
  if (path_size == 0 || instance_size == 0) return nullptr;

  // Both end nodes are counted, since one becomes the separator and the other closes the result:
  // paths of 24 and 16 bytes need 40.
  UINT8* joined = static_cast<UINT8*>(PoolAlloc(path_size + instance_size));
  if (joined == nullptr) return nullptr;
  MemCopy(joined, path, path_size);
  // The path's end node becomes the separator in front of the instance's nodes.
  EFI_DEVICE_PATH_PROTOCOL* separator = EndOfPath(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(joined));
  separator->SubType = END_INSTANCE_DEVICE_PATH_SUBTYPE;
  MemCopy(DpNextNode(separator), instance, instance_size);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(joined);
}

// For a path A, separator, B, end, the first call copies A and moves the cursor to B, the second
// copies B and sets the cursor to null, and a third returns null with a size of 0.
EFI_DEVICE_PATH_PROTOCOL* DpNextInstance(EFI_DEVICE_PATH_PROTOCOL** cursor, UINT64* size) {
  if (cursor == nullptr || *cursor == nullptr) {
    *size = 0;
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* instance = *cursor;
  // This exit leaves *size and *cursor as they were.
  if (!DpIsValid(instance, 0)) return nullptr;

  EFI_DEVICE_PATH_PROTOCOL* end = instance;
  while (!DpIsEndAny(end)) end = DpNextNode(end);
  *size = OffsetBetween(instance, end) + END_DEVICE_PATH_LENGTH;

  // For the copy the instance is made to end the whole path, then its separator is put back.
  UINT8 end_subtype = end->SubType;
  // DpDuplicate measures up to the first end-of-entire node, so this makes it stop after the
  // current instance. The caller's path is written to for a moment and must therefore be in
  // writable memory.
  end->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  EFI_DEVICE_PATH_PROTOCOL* copy = DpDuplicate(instance);
  end->SubType = end_subtype;

  *cursor = end_subtype == END_ENTIRE_DEVICE_PATH_SUBTYPE ? nullptr : DpNextNode(end);
  return copy;
}

}  // namespace pcm
