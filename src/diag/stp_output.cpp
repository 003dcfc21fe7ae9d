/*
 * Turns each packet call of the message writer into one store on a trace hub channel. The register
 * offset tells the kind of packet and the type of the value its size, and the channel address is
 * computed anew for every packet. Two tables offer the same signatures, one storing and one
 * discarding, so a message writer can send without knowing which it has.
 */
#include "diag/stp_output.h"

#include "diag/trace_hub.h"
#include "diag/trace_writer.h"
#include "lib/hardware_access.h"

namespace pcm {

namespace {

// One store of the value's width at the channel register, if the hub answers.
template <typename Value>
void StoreOnChannel(const TraceHandle* handle, UINT32 channel_register, Value value) {
  UINT32 channel = 0;
  if (EFI_ERROR(TraceHubChannelAddress(static_cast<UINT16>(handle->master), static_cast<UINT16>(handle->channel),
                                       &channel))) {
    // The caller is not told, so a hub that vanishes in mid-message leaves that message without
    // its remaining packets.
    return;
  }
  // For master 17, channel 2 and the FLAG register this gives 0xFE200000 + 0x2000 + 0x80 + 0x30 =
  // 0xFE2020B0.
  UINTN address = UINTN{channel} + channel_register;
  if constexpr (sizeof(Value) == 1) {
    MmWrite8(address, value);
  } else if constexpr (sizeof(Value) == 2) {
    MmWrite16(address, value);
  } else if constexpr (sizeof(Value) == 4) {
    MmWrite32(address, value);
  } else {
    MmWrite64(address, value);
  }
}

template <typename... Value>
void Discard(TraceHandle*, Value...) {}

}  // namespace

void StpWriteD32Ts(TraceHandle* handle, UINT32 value) { StoreOnChannel(handle, kStpDataTimestamped, value); }
void StpWriteD8(TraceHandle* handle, UINT8 value) { StoreOnChannel(handle, kStpData, value); }
void StpWriteD16(TraceHandle* handle, UINT16 value) { StoreOnChannel(handle, kStpData, value); }
void StpWriteD32(TraceHandle* handle, UINT32 value) { StoreOnChannel(handle, kStpData, value); }
void StpWriteD64(TraceHandle* handle, UINT64 value) { StoreOnChannel(handle, kStpData, value); }
void StpWriteFlag(TraceHandle* handle) { StoreOnChannel(handle, kStpFlag, UINT32{0}); }

constinit const TraceOutputOps kTraceHubOutput = {StpWriteD32Ts, StpWriteD8,  StpWriteD16,
                                                  StpWriteD32,   StpWriteD64, StpWriteFlag};
constinit const TraceOutputOps kDiscardingOutput = {Discard<UINT32>, Discard<UINT8>,  Discard<UINT16>,
                                                    Discard<UINT32>, Discard<UINT64>, Discard<>};

}  // namespace pcm
