// The SPI controller as this driver reads it: PCI Express function 0/31/5, whose first BAR
// holds its memory-mapped registers, and the flash descriptor words that the controller's
// descriptor observability window shows.
#pragma once

#include "platform/types.h"

namespace pcm::spi {

inline constexpr UINT32 kBus = 0;
inline constexpr UINT32 kDevice = 31;
inline constexpr UINT32 kFunction = 5;

// Configuration space.
inline constexpr UINTN kVendorIdRegister = 0x00;
inline constexpr UINT16 kNoFunction = 0xFFFF;  // what an absent function's vendor ID reads
inline constexpr UINTN kBar0Register = 0x10;
inline constexpr UINT32 kBarAddressMask = 0xFFFFF000;

// Registers, as offsets from the BAR.
// Read 16 bits wide: bit n lets the BIOS read region n, bit n + 8 lets it write region n.
inline constexpr UINTN kRegionAccess = 0x50;
// Flash region n at kFlashRegion0 + 4 n: base and limit in 4 KiB units.
inline constexpr UINTN kFlashRegion0 = 0x54;
inline constexpr UINTN kFlashRegionBios = kFlashRegion0 + 4;
inline constexpr UINT32 kFlashRegionCount = 6;
inline constexpr UINTN kDescriptorControl = 0xB4;
inline constexpr UINTN kDescriptorData = 0xB8;

// Every selection rewrites the control register, keeping these bits and replacing bits 14:2.
inline constexpr UINT32 kDescriptorSelectKeep = 0xFFFF8003;
inline constexpr UINT32 kSelectMapWord1 = 0x00000004;
inline constexpr UINT32 kSelectComponentWord0 = 0x00001000;
inline constexpr UINT32 kSelectRegionWord8 = 0x00FF2020;

inline constexpr UINT64 kRegionUnit = 0x1000;

}  // namespace pcm::spi
