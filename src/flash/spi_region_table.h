// The controller's flash regions as a table other modules read: 10-byte records (region
// number, base, size, whether the BIOS may both read and write it) in increasing region
// number, then the byte 0xFF.
#pragma once

#include "lib/driver_state.h"
#include "platform/types.h"

namespace pcm {

inline constexpr UINTN kSpiRegionTableBytes = 70;
inline constexpr UINTN kSpiRegionRecordBytes = 10;
inline constexpr UINT8 kSpiRegionTableEnd = 0xFF;

extern UINT8 SpiRegionTable[kSpiRegionTableBytes];

// Fills `table` (kSpiRegionTableBytes, zeroed by the caller) from the registers at SpiBar.
// Region 5 is always recorded, from descriptor region 8: its size field holds that region's
// limit address, as the table's readers expect.
[[nodiscard]] EFI_STATUS SpiRegionTableBuild(UINT8* table);

}  // namespace pcm
