// Discovery of an SPI part's size and 4 KiB erase command from its Serial Flash Discoverable
// Parameters (JEDEC JESD216): the SFDP header, the first parameter header and the first two
// words of the basic flash parameter table it points to, read through SpiAccess.
#pragma once

#include "flash/flash_device.h"

namespace pcm {

// Needs SpiAccess. On success the device size, the erase block size (4096), the erase opcode
// (OpaqueBytes[1]) and flag bits 3 and 10 are set, and bits 0 and 1 cleared. EFI_UNSUPPORTED
// for tables without the signature, a basic table of fewer than two words, no uniform 4 KiB
// erase, or a density the 32-bit device size cannot hold; a failed read gives its status.
[[nodiscard]] EFI_STATUS SfdpDiscover(SpiFlashParams* params);

}  // namespace pcm
