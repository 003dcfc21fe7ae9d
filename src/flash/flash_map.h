// The flash device map: the platform's table of flash regions, whose address the platform
// configuration database holds. Regions are found by type and instance or, for board-specific
// regions, by the active SKU and a key. Unless its entry waives the check, a region is handed
// out only once its contents hash to the digest the table records. Nothing is cached: the table,
// the hash interface and the SKU interface are looked up afresh on every call, and every lookup
// answers EFI_UNSUPPORTED once boot services have ended.
#pragma once

#include "boot/exit_boot_services.h"
#include "lib/protocols.h"
#include "platform/protocols/hash.h"

namespace pcm {

// Entries of this type are board-specific regions: their identifier holds the SKU they belong
// to, the key a caller asks for and flags (FlashRegionId).
inline constexpr EFI_GUID BoardRegionGuid = {
    0x773C5374, 0x81D1, 0x4D43, {0xB2, 0x93, 0xF3, 0xD7, 0x4F, 0x18, 0x1D, 0x6B}};

// A region's identifier as its entry holds it. A board region reads it as little-endian 16-bit
// words: bytes 0-1 the SKU (0: the default), 2-3 the key, 4-5 flags.
struct FlashRegionId {
  UINT8 Bytes[16];
};

// The entry of `region_type` that is the `instance`-th (from 1) in table order, its digest
// checked unless its attributes waive it: EFI_UNSUPPORTED after exit-boot-services,
// EFI_NOT_FOUND without a usable table or such an entry, EFI_SECURITY_VIOLATION for a header
// that fails its byte sum or a region that does not verify, EFI_NOT_READY without the hash
// interface, EFI_INVALID_PARAMETER for instance 0.
[[nodiscard]] EFI_STATUS FlashMapLookup(const EFI_GUID& region_type, UINT8 instance, FlashRegionId* id, UINT64* offset,
                                        UINT64* size, UINT32* attributes);

// The region's address (FlashBase + RegionOffset) and size. EFI_UNSUPPORTED after
// exit-boot-services; every other failure is EFI_NOT_FOUND.
[[nodiscard]] EFI_STATUS FlashMapFind(const EFI_GUID& region_type, UINT8 instance, EFI_PHYSICAL_ADDRESS* address,
                                      UINT64* size);
// The same, with every failure mapped to null and 0.
void* FlashMapFindAddress(const EFI_GUID& region_type, UINT8 instance);
UINT64 FlashMapFindSize(const EFI_GUID& region_type, UINT8 instance);

// The `instance`-th board region with `key` that is not excluded from SKU lookups: of the
// active SKU when there is one, else of SKU 0. EFI_UNSUPPORTED after exit-boot-services,
// EFI_NOT_FOUND otherwise.
[[nodiscard]] EFI_STATUS FlashMapFindForSku(UINT16 key, UINT8 instance, EFI_PHYSICAL_ADDRESS* address, UINT64* size);
void* FlashMapFindAddressForSku(UINT16 key, UINT8 instance);

// How many entry strides the table's entry area holds, cut to 8 bits.
[[nodiscard]] EFI_STATUS FlashMapEntryCount(UINT8* count);

// FlashBase of the table; 0 without a table or with a wrong signature.
EFI_PHYSICAL_ADDRESS FlashMapBase();

// Hashes `size` bytes at `address` with the algorithm `hash_type` names and compares as many
// bytes of `expected` as the hash interface reports for it: EFI_SUCCESS when they are equal. A
// region of no bytes never verifies (EFI_INVALID_PARAMETER), so its lookup fails as a bad
// digest's does.
[[nodiscard]] EFI_STATUS VerifyRegionDigest(const EFI_HASH_PROTOCOL* hash, UINT8 hash_type, const UINT8* expected,
                                            EFI_PHYSICAL_ADDRESS address, UINT64 size);

// LocateProtocol in the database of the phase the driver runs in: SMRAM's inside SMM (where
// SmmServices is set), the boot services' outside it. A failed lookup leaves *interface null.
template <class Interface>
[[nodiscard]] EFI_STATUS LocateInterface(const EFI_GUID& protocol, Interface** interface) {
  EFI_STATUS status = SmmServices != nullptr ? SmmProtocolLocate(*SmmServices, protocol, interface)
                                             : ProtocolLocate(protocol, interface);
  if (EFI_ERROR(status)) *interface = nullptr;
  return status;
}
template <class Protocol>
[[nodiscard]] EFI_STATUS LocateInterface(Protocol** interface) {
  return LocateInterface(ProtocolGuid<Protocol>::value, interface);
}

}  // namespace pcm
