/*
 * Maps a master and channel to the address of the channel's registers.
 */
#include "diag/trace_hub.h"

#include "lib/hardware_access.h"

namespace pcm {

EFI_STATUS TraceHubChannelAddress(UINT16 master, UINT16 channel, UINT32* address) {
  if (MmRead32(TraceHubBase) == kTraceHubAbsent) return EFI_DEVICE_ERROR;
  if (master < kTraceHubFirstMaster) return EFI_INVALID_PARAMETER;
  UINT64 channel_address = TraceHubBase + UINT64{master - kTraceHubFirstMaster} * kTraceHubMasterBytes +
                           UINT64{channel} * kTraceHubChannelBytes;
  // Checked in 64 bits before the cast below; on channel 0, master 3855 still fits and 3856 is
  // refused.
  if (channel_address + kTraceHubChannelBytes > (1ULL << 32)) return EFI_INVALID_PARAMETER;
  *address = static_cast<UINT32>(channel_address);
  return EFI_SUCCESS;
}

}  // namespace pcm
