#include "flash/flash_map.h"

#include "flash/flash_map_table.h"
#include "lib/lookup_watch.h"
#include "lib/mem.h"
#include "lib/pcd.h"
#include "platform/status.h"

namespace pcm {

namespace {

const FlashMapHeader* SignedTable() {
  const UINT64 address = PcdRead64(FlashMapTokenSpace, FlashMapAddressToken);
  if (address == 0) return nullptr;
  const auto* header = reinterpret_cast<const FlashMapHeader*>(address);
  return header->Signature == FlashMapSignature ? header : nullptr;
}

bool FlashMapHeaderValid(const FlashMapHeader& header) {
  const auto* bytes = reinterpret_cast<const UINT8*>(&header);
  UINT8 sum = 0;
  for (UINTN i = 0; i < sizeof header; ++i) sum = static_cast<UINT8>(sum + bytes[i]);
  return sum == 0;
}

// The header's own bounds must hold a whole entry at a stride that advances past it; a table
// that cannot is no table at all.
bool EntryAreaUsable(const FlashMapHeader& header) {
  return header.EntrySize >= sizeof(FlashMapEntry) && header.EntryOffset <= header.MapLength &&
         header.MapLength - header.EntryOffset >= sizeof(FlashMapEntry);
}

// What every lookup and the entry count check before they read an entry.
EFI_STATUS OpenTable(const FlashMapHeader** table) {
  if (ExitBootServicesSeen) return EFI_UNSUPPORTED;
  const FlashMapHeader* header = SignedTable();
  if (header == nullptr) return EFI_NOT_FOUND;
  if (!FlashMapHeaderValid(*header)) return EFI_SECURITY_VIOLATION;
  if (!EntryAreaUsable(*header)) return EFI_NOT_FOUND;
  *table = header;
  return EFI_SUCCESS;
}

// Among the entries that lie wholly inside the table, the `instance`-th of the type.
const FlashMapEntry* FindEntry(const FlashMapHeader& header, const EFI_GUID& region_type, UINT8 instance) {
  const auto* table = reinterpret_cast<const UINT8*>(&header);
  UINT8 matched = 0;
  for (UINT64 at = header.EntryOffset; at + sizeof(FlashMapEntry) <= header.MapLength; at += header.EntrySize) {
    const auto* entry = reinterpret_cast<const FlashMapEntry*>(table + at);
    if (MemCompare(entry->RegionType, &region_type, sizeof region_type) == 0 && ++matched == instance) return entry;
  }
  return nullptr;
}

// A region whose bytes would run past the top of the address space names no memory: false.
bool RegionStart(const FlashMapHeader& header, const FlashMapEntry& entry, EFI_PHYSICAL_ADDRESS* start) {
  const UINT64 size = entry.RegionSize;
  if (__builtin_add_overflow(header.FlashBase, entry.RegionOffset, start)) return false;
  return size == 0 || size - 1 <= ~UINT64{0} - *start;
}

// FlashMapLookup's answer, which the lookup is told to a watcher with.
EFI_STATUS LookupEntry(const EFI_GUID& region_type, UINT8 instance, FlashRegionId* id, UINT64* offset, UINT64* size,
                       UINT32* attributes) {
  const FlashMapHeader* header = nullptr;
  EFI_STATUS status = OpenTable(&header);
  if (EFI_ERROR(status)) return status;
  // Asked for whether or not the entry wanted needs it: a platform without one is not ready.
  EFI_HASH_PROTOCOL* hash = nullptr;
  if (EFI_ERROR(LocateInterface(&hash))) return EFI_NOT_READY;
  if (instance == 0) return EFI_INVALID_PARAMETER;

  const FlashMapEntry* entry = FindEntry(*header, region_type, instance);
  if (entry == nullptr) return EFI_NOT_FOUND;
  EFI_PHYSICAL_ADDRESS start = 0;
  if (!RegionStart(*header, *entry, &start)) return EFI_SECURITY_VIOLATION;
  if ((entry->RegionAttributes & FlashRegionDigestWaived) == 0 &&
      EFI_ERROR(VerifyRegionDigest(hash, header->HashType, entry->RegionDigest, start, entry->RegionSize)))
    return EFI_SECURITY_VIOLATION;

  MemCopy(id->Bytes, entry->RegionId, sizeof id->Bytes);
  *offset = entry->RegionOffset;
  *size = entry->RegionSize;
  *attributes = entry->RegionAttributes;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FlashMapLookup(const EFI_GUID& region_type, UINT8 instance, FlashRegionId* id, UINT64* offset, UINT64* size,
                          UINT32* attributes) {
  EFI_STATUS status = LookupEntry(region_type, instance, id, offset, size, attributes);
  LookupMade(LookupKind::FlashRegion, region_type, instance, status);
  return status;
}

EFI_STATUS FlashMapFind(const EFI_GUID& region_type, UINT8 instance, EFI_PHYSICAL_ADDRESS* address, UINT64* size) {
  if (ExitBootServicesSeen) return EFI_UNSUPPORTED;
  FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  if (EFI_ERROR(FlashMapLookup(region_type, instance, &id, &offset, size, &attributes))) return EFI_NOT_FOUND;
  *address = FlashMapBase() + offset;
  return EFI_SUCCESS;
}

void* FlashMapFindAddress(const EFI_GUID& region_type, UINT8 instance) {
  EFI_PHYSICAL_ADDRESS address = 0;
  UINT64 size = 0;
  return EFI_ERROR(FlashMapFind(region_type, instance, &address, &size)) ? nullptr : reinterpret_cast<void*>(address);
}

UINT64 FlashMapFindSize(const EFI_GUID& region_type, UINT8 instance) {
  EFI_PHYSICAL_ADDRESS address = 0;
  UINT64 size = 0;
  return EFI_ERROR(FlashMapFind(region_type, instance, &address, &size)) ? 0 : size;
}

EFI_STATUS FlashMapEntryCount(UINT8* count) {
  const FlashMapHeader* header = nullptr;
  EFI_STATUS status = OpenTable(&header);
  if (EFI_ERROR(status)) return status;
  *count = static_cast<UINT8>((header->MapLength - header->EntryOffset) / header->EntrySize);
  return EFI_SUCCESS;
}

EFI_PHYSICAL_ADDRESS FlashMapBase() {
  const FlashMapHeader* header = SignedTable();
  return header == nullptr ? 0 : header->FlashBase;
}

}  // namespace pcm
