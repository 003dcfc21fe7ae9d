// The time-stamp counter frequency in Hz, one UINT64, published under this GUID both as a
// configuration table and, by an earlier boot phase, as the data of a GUID extension HOB.
#pragma once

#include "../guid.h"

inline constexpr EFI_GUID TSC_FREQUENCY_GUID = {
    0xDBA6A7E3, 0xBB57, 0x4BE7, {0x8A, 0xF8, 0xD5, 0x78, 0xDB, 0x7E, 0x56, 0x87}};
