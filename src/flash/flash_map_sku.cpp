/*
 * Finds board regions by key, trying the active SKU first and the default SKU after it.
 * FlashMapFindForSku reads the entry count once, and FindForSku walks the regions through
 * FlashMapLookup. Regions passed over on the way therefore get the same digest check as the one
 * returned.
 */
#include "flash/flash_map.h"

#include "flash/flash_map_table.h"
#include "lib/unaligned.h"
#include "platform/protocols/sku_query.h"
#include "platform/status.h"

namespace pcm {

namespace {

constexpr UINT16 kDefaultSku = 0;

UINT16 ActiveSku() {
  SKU_QUERY_PROTOCOL* sku = nullptr;
  if (EFI_ERROR(LocateInterface(&sku))) return kDefaultSku;
  return static_cast<UINT16>(sku->ActiveSku());
}

bool Matches(const FlashRegionId& id, UINT16 sku, UINT16 key) {
  return (LoadU16(id.Bytes + 4) & BoardRegionExcluded) == 0 && LoadU16(id.Bytes) == sku && LoadU16(id.Bytes + 2) == key;
}

// One walk over the board regions in table order, ended by the first lookup that fails.
bool FindForSku(UINT16 sku, UINT16 key, UINT8 instance, UINT8 entries, UINT64* offset, UINT64* size) {
  UINT8 matched = 0;
  // The counter is wider than `entries` because an 8-bit one would wrap at 255 and never end the
  // loop. `entries` covers all region types, so the walk often ends earlier, at the first missing
  // board region.
  for (UINTN i = 1; i <= entries; ++i) {
    FlashRegionId id;
    UINT32 attributes = 0;
    if (EFI_ERROR(FlashMapLookup(BoardRegionGuid, static_cast<UINT8>(i), &id, offset, size, &attributes))) return false;
    if (Matches(id, sku, key) && ++matched == instance) return true;
  }
  return false;
}

}  // namespace

EFI_STATUS FlashMapFindForSku(UINT16 key, UINT8 instance, EFI_PHYSICAL_ADDRESS* address, UINT64* size) {
  if (ExitBootServicesSeen) return EFI_UNSUPPORTED;
  UINT8 entries = 0;
  if (EFI_ERROR(FlashMapEntryCount(&entries))) return EFI_NOT_FOUND;
  UINT64 offset = 0;
  // SKU 3 is tried as 3, then 0; SKU 0 only once. Matches are counted afresh for each SKU, not
  // added together.
  for (UINT16 sku = ActiveSku();; sku = kDefaultSku) {
    if (FindForSku(sku, key, instance, entries, &offset, size)) {
      *address = FlashMapBase() + offset;
      return EFI_SUCCESS;
    }
    if (sku == kDefaultSku) return EFI_NOT_FOUND;
  }
}

void* FlashMapFindAddressForSku(UINT16 key, UINT8 instance) {
  EFI_PHYSICAL_ADDRESS address = 0;
  UINT64 size = 0;
  return EFI_ERROR(FlashMapFindForSku(key, instance, &address, &size)) ? nullptr : reinterpret_cast<void*>(address);
}

}  // namespace pcm
