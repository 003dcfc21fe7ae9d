/*
 * Claims the hub's window on the bus and turns each store that arrives while the hub is on into
 * one packet, placed by its offset alone. Decoding waits for Messages, which runs over the whole
 * packet log on each call.
 */
#include "sim/hardware/trace_hub.h"

#include "shared_values.h"
#include "sim/hardware/syst_decoder.h"

namespace sim {

namespace {

StpPacketKind KindAt(unsigned channel_register) {
  switch (channel_register) {
    case shared_values::TraceHubD8.offset: return StpPacketKind::Data;  // D8 to D64 alike
    case shared_values::TraceHubD32Ts.offset: return StpPacketKind::DataTimestamped;
    case shared_values::TraceHubD32Mts.offset: return StpPacketKind::DataMarked;
    case shared_values::TraceHubFlag.offset: return StpPacketKind::Flag;
    default: return StpPacketKind::Unknown;
  }
}

}  // namespace

TraceHub::TraceHub(HardwareBus& bus, bool present) : present_(present) {
  // The handlers capture this hub, so it must outlive the bus's use of them.
  bus.ClaimMmio(kBase, kMasters * kMasterBytes,
                {[this](uint64_t, unsigned) { return present_ ? 0 : ~0ULL; },
                 [this](uint64_t offset, unsigned width, uint64_t value) { Store(offset, width, value); }});
}

void TraceHub::Store(uint64_t offset, unsigned width_bytes, uint64_t value) {
  if (!present_) return;
  // Offset 0x2058 gives 0x2058 / 0x2000 = 1, so master 17, then 0x58 / 0x40 = 1, so channel 1, and
  // register 0x18.
  auto channel_register = static_cast<unsigned>(offset % kChannelBytes);
  packets_.push_back({static_cast<unsigned>(kFirstMaster + offset / kMasterBytes),
                      static_cast<unsigned>(offset % kMasterBytes / kChannelBytes), KindAt(channel_register),
                      channel_register, width_bytes, value});
}

std::vector<SysTMessage> TraceHub::Messages() const { return DecodeSysT(packets_); }

}  // namespace sim
