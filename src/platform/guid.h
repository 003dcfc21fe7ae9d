// EFI_GUID: 16 bytes, the first three fields little-endian as the specifications print them.
#pragma once

#include "types.h"

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];

  // Exact identity; the driver itself compares GUIDs as two 64-bit halves with GuidEqual.
  friend constexpr bool operator==(const EFI_GUID&, const EFI_GUID&) = default;
};
static_assert(sizeof(EFI_GUID) == 16);

// Pairs a protocol's interface structure with its GUID, so that code names a protocol once, by
// its type. Each protocol header specializes it next to the structure; opening a structure
// that has no specialization does not compile.
template <class Protocol>
struct ProtocolGuid;

// Global variables (ConIn, ConOut, ...) live under this GUID.
inline constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
