// Asking the hardware whether CurrentFlashDevice is there: the identification command sequence
// of its interface type for parallel parts, the JEDEC ID or the SFDP tables for SPI parts.
#pragma once

#include "platform/types.h"

namespace pcm {

inline constexpr UINT32 kSpiProbePostCode = 0x41;

// EFI_SUCCESS when the part answers as its record says, EFI_UNSUPPORTED when it does not (and
// always for the parallel type that is never identified), EFI_NOT_READY for an SPI part
// without SpiAccess, or the failing status of the SPI read. Parallel probes always end with
// their exit command.
[[nodiscard]] EFI_STATUS FlashDeviceProbe();

}  // namespace pcm
