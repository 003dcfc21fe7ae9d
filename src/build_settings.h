// Build-time settings: constants fixed when the driver is built. A platform gives its own in its
// settings file (-DPCM_SETTINGS=file, docs/settings.md), which the build turns into -DPCM_<NAME>
// definitions. Each is brace-initialised so that a value its type cannot hold fails the build.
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
#ifndef PCM_POST_CODE_PORT
#define PCM_POST_CODE_PORT 0x0080
#endif
#ifndef PCM_POST_CODE_TO_CMOS
#define PCM_POST_CODE_TO_CMOS 1
#endif
#ifndef PCM_POST_CODE_TO_TRACE_HUB
#define PCM_POST_CODE_TO_TRACE_HUB 1
#endif
#ifndef PCM_POST_CODE_PROPERTY_MASK
#define PCM_POST_CODE_PROPERTY_MASK 0x08
#endif
#ifndef PCM_TRACE_HUB_MASTER
#define PCM_TRACE_HUB_MASTER 0x48
#endif
#ifndef PCM_TRACE_HUB_CHANNEL
#define PCM_TRACE_HUB_CHANNEL 0x0E
#endif

namespace pcm {

// Lowest accepted system table revision; 0 accepts any.
inline constexpr UINT32 MinFirmwareRevision{PCM_MIN_FIRMWARE_REVISION};
// Nonzero: DriverEntry hooks DriverUnload into the loaded image.
inline constexpr UINT8 UnloadSupported{PCM_UNLOAD_SUPPORTED};
// Nonzero: the corresponding component name protocol is not installed.
inline constexpr UINT8 ComponentNameDisabled{PCM_COMPONENT_NAME_DISABLED};
inline constexpr UINT8 ComponentName2Disabled{PCM_COMPONENT_NAME2_DISABLED};
// Largest node count of a valid device path, end node included; 0 = no limit.
inline constexpr UINT32 MaxDevicePathNodes{PCM_MAX_DEVICE_PATH_NODES};
// Base of the PCI Express enhanced configuration window.
inline constexpr UINT64 PcieBaseAddress{PCM_PCIE_BASE_ADDRESS};
// The memory-mapped flash window that runtime code goes on using.
inline constexpr UINT32 FlashWindowBase{PCM_FLASH_WINDOW_BASE};
inline constexpr UINT32 FlashWindowSize{PCM_FLASH_WINDOW_SIZE};
// Largest output buffer (in characters) and longest format string the text formatter accepts,
// for 8-bit and 16-bit text; 0 = no limit.
inline constexpr UINT32 MaxAsciiLength{PCM_MAX_ASCII_LENGTH};
inline constexpr UINT32 MaxWideLength{PCM_MAX_WIDE_LENGTH};
// The I/O port that receives every post code as one 16-bit write.
inline constexpr UINT16 PostCodePort{PCM_POST_CODE_PORT};
// Nonzero: a post code's low byte also goes to CMOS through the index/data pair, and the post
// code goes to the trace hub as a text message.
inline constexpr UINT8 PostCodeToCmos{PCM_POST_CODE_TO_CMOS};
inline constexpr UINT8 PostCodeToTraceHub{PCM_POST_CODE_TO_TRACE_HUB};
// Post code property bits; bit 3 enables post code reporting.
inline constexpr UINT8 PostCodePropertyMask{PCM_POST_CODE_PROPERTY_MASK};
// The trace hub master and channel every message of the driver goes out on.
inline constexpr UINT8 TraceHubMaster{PCM_TRACE_HUB_MASTER};
inline constexpr UINT8 TraceHubChannel{PCM_TRACE_HUB_CHANNEL};

}  // namespace pcm
