// The flash device map as the platform's build lays it out: a 28-byte header whose bytes sum to
// 0, then entries at a fixed stride, every field little-endian and at any alignment. The table
// is data from outside the driver: it is read only within the length its header states.
#pragma once

#include "platform/guid.h"
#include "platform/protocols/hash.h"

namespace pcm {

// Where the table is: a 64-bit configuration value holding its address, 0 for none.
inline constexpr EFI_GUID FlashMapTokenSpace = {
    0xC51F1883, 0xDF00, 0x4F6A, {0x08, 0xA0, 0x36, 0x9F, 0x60, 0x98, 0xFD, 0xAF}};
inline constexpr UINTN FlashMapAddressToken = 0x30000017;

inline constexpr UINT32 FlashMapSignature = 0x4D444648;  // "HFDM"
inline constexpr UINT8 FlashMapHashSha256 = 0;

// RegionAttributes bit 0: the region's contents are handed out without a digest check. The
// other bits are the platform's and are handed back as they are.
inline constexpr UINT32 FlashRegionDigestWaived = 1U << 0;

// Flags word of a board region's identifier: bit 15 keeps it out of SKU lookups.
inline constexpr UINT16 BoardRegionExcluded = 1U << 15;

#pragma pack(push, 1)

struct FlashMapHeader {
  UINT32 Signature;
  UINT32 MapLength;    // the whole table, header included
  UINT32 EntryOffset;  // from the table's start
  UINT32 EntrySize;    // the stride from one entry to the next
  UINT8 HashType;
  UINT8 Reserved[3];
  UINT64 FlashBase;  // what every RegionOffset counts from
};

struct FlashMapEntry {
  UINT8 RegionType[16];  // a GUID
  UINT8 RegionId[16];
  UINT64 RegionOffset;
  UINT64 RegionSize;
  UINT32 RegionAttributes;
  EFI_SHA256_HASH RegionDigest;
};

#pragma pack(pop)

static_assert(sizeof(FlashMapHeader) == 0x1C);
static_assert(offsetof(FlashMapHeader, HashType) == 0x10 && offsetof(FlashMapHeader, FlashBase) == 0x14);
static_assert(offsetof(FlashMapEntry, RegionOffset) == 0x20 && offsetof(FlashMapEntry, RegionAttributes) == 0x30);
static_assert(offsetof(FlashMapEntry, RegionDigest) == 0x34 && sizeof(FlashMapEntry) == 0x54);

}  // namespace pcm
