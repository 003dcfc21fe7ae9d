// Little-endian loads and stores at any alignment: device path nodes, packed tables and
// format strings put multi-byte fields at odd addresses.
#pragma once

#include "platform/types.h"

namespace pcm {

inline UINT16 LoadU16(const void* address) {
  const UINT8* bytes = static_cast<const UINT8*>(address);
  return static_cast<UINT16>(bytes[0] | bytes[1] << 8);
}

// The first three bytes as a 24-bit value: one comparison covers a three-letter code.
inline UINT32 LoadU24(const void* address) {
  const UINT8* bytes = static_cast<const UINT8*>(address);
  return static_cast<UINT32>(bytes[0]) | static_cast<UINT32>(bytes[1]) << 8 | static_cast<UINT32>(bytes[2]) << 16;
}

inline UINT32 LoadU32(const void* address) {
  const UINT8* bytes = static_cast<const UINT8*>(address);
  return static_cast<UINT32>(LoadU16(bytes)) | static_cast<UINT32>(LoadU16(bytes + 2)) << 16;
}

inline UINT64 LoadU64(const void* address) {
  const UINT8* bytes = static_cast<const UINT8*>(address);
  return static_cast<UINT64>(LoadU32(bytes)) | static_cast<UINT64>(LoadU32(bytes + 4)) << 32;
}

inline UINT32 StoreU32(void* address, UINT32 value) {
  UINT8* bytes = static_cast<UINT8*>(address);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<UINT8>(value >> (8 * i));
  return value;
}

inline UINT64 StoreU64(void* address, UINT64 value) {
  UINT8* bytes = static_cast<UINT8*>(address);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<UINT8>(value >> (8 * i));
  return value;
}

}  // namespace pcm
