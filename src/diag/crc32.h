// CRC-32 as IEEE 802.3 defines it (reflected, polynomial 0xEDB88320): the register starts at
// kCrc32Initial, takes bytes in order, and its complement is the checksum. "123456789" gives
// 0xCBF43926.
#pragma once

#include "platform/types.h"

namespace pcm {

inline constexpr UINT32 kCrc32Initial = 0xFFFFFFFF;

UINT32 Crc32Update8(UINT32 crc, UINT8 byte);
// The value's eight bytes, least significant first.
UINT32 Crc32Update64(UINT32 crc, UINT64 value);

}  // namespace pcm
