/*
 * Wraps the firmware's pool calls, turning an allocation's status into a buffer or null.
 * BootServices must be set before any of these functions runs.
 */
#include "lib/pool.h"

#include "lib/firmware_tables.h"
#include "lib/mem.h"
#include "platform/status.h"

namespace pcm {

namespace {

void* PoolAllocOfType(EFI_MEMORY_TYPE type, UINT64 size) {
  void* buffer = nullptr;
  // The status alone decides, so whatever a failed call left in buffer is not returned.
  if (EFI_ERROR(BootServices->AllocatePool(type, size, &buffer))) return nullptr;
  return buffer;
}

}  // namespace

void* PoolAlloc(UINT64 size) { return PoolAllocOfType(EfiBootServicesData, size); }

void* PoolAllocRuntime(UINT64 size) { return PoolAllocOfType(EfiRuntimeServicesData, size); }

void* PoolAllocZero(UINT64 size) {
  void* buffer = PoolAlloc(size);
  if (buffer != nullptr) MemZero(buffer, size);
  return buffer;
}

// The source must have size readable bytes.
void* PoolAllocCopy(UINT64 size, const void* source) {
  void* buffer = PoolAlloc(size);
  if (buffer != nullptr) MemCopy(buffer, source, size);
  return buffer;
}

EFI_STATUS PoolFree(void* buffer) { return BootServices->FreePool(buffer); }

}  // namespace pcm
