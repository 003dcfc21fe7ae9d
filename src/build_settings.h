// Build-time settings: constants fixed when the driver is built. Each can be overridden on the
// compiler command line (-DPCM_<NAME>=value) to build a platform variant of the driver.
#pragma once

#include "platform/types.h"

#ifndef PCM_MIN_FIRMWARE_REVISION
#define PCM_MIN_FIRMWARE_REVISION 0
#endif
#ifndef PCM_UNLOAD_SUPPORTED
#define PCM_UNLOAD_SUPPORTED 0
#endif
#ifndef PCM_COMPONENT_NAME_DISABLED
#define PCM_COMPONENT_NAME_DISABLED 0
#endif
#ifndef PCM_COMPONENT_NAME2_DISABLED
#define PCM_COMPONENT_NAME2_DISABLED 0
#endif
#ifndef PCM_MAX_DEVICE_PATH_NODES
#define PCM_MAX_DEVICE_PATH_NODES 0
#endif
#ifndef PCM_PCIE_BASE_ADDRESS
#define PCM_PCIE_BASE_ADDRESS 0xE0000000ULL
#endif
#ifndef PCM_FLASH_WINDOW_BASE
#define PCM_FLASH_WINDOW_BASE 0xFF300000U
#endif
#ifndef PCM_FLASH_WINDOW_SIZE
#define PCM_FLASH_WINDOW_SIZE 0x00D00000U
#endif
#ifndef PCM_MAX_ASCII_LENGTH
#define PCM_MAX_ASCII_LENGTH 1000000
#endif
#ifndef PCM_MAX_WIDE_LENGTH
#define PCM_MAX_WIDE_LENGTH 1000000
#endif

namespace pcm {

// Lowest accepted system table revision; 0 accepts any.
inline constexpr UINT32 MinFirmwareRevision = PCM_MIN_FIRMWARE_REVISION;
// Nonzero: DriverEntry hooks DriverUnload into the loaded image.
inline constexpr UINT8 UnloadSupported = PCM_UNLOAD_SUPPORTED;
// Nonzero: the corresponding component name protocol is not installed.
inline constexpr UINT8 ComponentNameDisabled = PCM_COMPONENT_NAME_DISABLED;
inline constexpr UINT8 ComponentName2Disabled = PCM_COMPONENT_NAME2_DISABLED;
// Largest node count of a valid device path, end node included; 0 = no limit.
inline constexpr UINT32 MaxDevicePathNodes = PCM_MAX_DEVICE_PATH_NODES;
// Base of the PCI Express enhanced configuration window.
inline constexpr UINT64 PcieBaseAddress = PCM_PCIE_BASE_ADDRESS;
// The memory-mapped flash window that runtime code goes on using.
inline constexpr UINT32 FlashWindowBase = PCM_FLASH_WINDOW_BASE;
inline constexpr UINT32 FlashWindowSize = PCM_FLASH_WINDOW_SIZE;
// Largest output buffer (in characters) and longest format string the text formatter accepts,
// for 8-bit and 16-bit text; 0 = no limit.
inline constexpr UINT32 MaxAsciiLength = PCM_MAX_ASCII_LENGTH;
inline constexpr UINT32 MaxWideLength = PCM_MAX_WIDE_LENGTH;

}  // namespace pcm
