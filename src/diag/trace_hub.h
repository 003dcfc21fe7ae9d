// The trace hub's software trace window. Every master owns 128 channels of 0x40 bytes; a store
// to a channel register becomes one MIPI STP packet, its size chosen by the store's width.
#pragma once

#include "platform/status.h"
#include "platform/types.h"

namespace pcm {

// Master 16, channel 0. The register here reads as all ones when no hub answers.
inline constexpr UINTN TraceHubBase = 0xFE200000;
inline constexpr UINT32 kTraceHubFirstMaster = 16;
inline constexpr UINT32 kTraceHubMasterBytes = 0x2000;
inline constexpr UINT32 kTraceHubChannelBytes = 0x40;
inline constexpr UINT32 kTraceHubAbsent = 0xFFFFFFFF;

// Channel registers, relative to the channel's address.
inline constexpr UINT32 kStpData = 0x00;             // D8, D16, D32 or D64 by the store's width
inline constexpr UINT32 kStpDataTimestamped = 0x10;  // D32TS
inline constexpr UINT32 kStpFlag = 0x30;             // FLAG, stored as the 32-bit value 0

// Reads the register at TraceHubBase, then computes where the channel's registers are.
// EFI_DEVICE_ERROR when no hub answers. EFI_INVALID_PARAMETER for a channel that is not in the
// hub's window: a master below 16 lies below TraceHubBase, and a master high enough to carry the
// address past 4 GiB would wrap it into memory.
[[nodiscard]] EFI_STATUS TraceHubChannelAddress(UINT16 master, UINT16 channel, UINT32* address);

}  // namespace pcm
