// The 32-bit header that starts every MIPI SyS-T message, as far as this driver's messages use it.
#pragma once

#include "platform/types.h"

namespace pcm {

inline constexpr UINT32 kSysTTypeString = 2;  // bits 0-3
inline constexpr UINT32 kSysTSeverityShift = 4;
inline constexpr UINT32 kSysTSeverityMask = 0x7;  // bits 4-6
inline constexpr UINT32 kSysTCounter = 1u << 7;
inline constexpr UINT32 kSysTLocation = 1u << 8;
inline constexpr UINT32 kSysTLength = 1u << 9;
inline constexpr UINT32 kSysTChecksum = 1u << 10;
inline constexpr UINT32 kSysTUnitBits = 0x0000F000;  // bits 12-15
// Bits 16-22 name the origin; 0x7F with bit 23 says a GUID follows the header and names it.
inline constexpr UINT32 kSysTOriginIsGuid = 0x00FF0000;
inline constexpr UINT32 kSysTSubtypeShift = 24;
inline constexpr UINT8 kSysTSubtypeGenericString = 1;

// The header bits a handle's tag decides: bits 7 to 23.
inline constexpr UINT32 kSysTTagBits = 0x00FFFF80;

}  // namespace pcm
