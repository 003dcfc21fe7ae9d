// The platform's trace hub, through its software trace window at 0xFE200000: masters 16 to 271,
// each with 128 channels of 0x40 bytes (master 16, channel 0 at the base). A store to a channel
// register is one MIPI STP packet, its size the store's width: at 0x00 a data packet (D8, D16,
// D32, D64), at 0x10 D32TS (time-stamped), at 0x18 D32MTS (marked and time-stamped), at 0x30
// FLAG. The model records every packet in order and decodes them into SyS-T messages.
//
// The registers read as 0 while the hub is on. A hub that is off (a platform that disabled it,
// or one that turns it off later) answers as an absent device does: reads float to all ones and
// stores vanish.
#pragma once

#include <cstdint>
#include <vector>

#include "shared_values.h"
#include "sim/hardware/bus.h"

namespace sim {

struct SysTMessage;

enum class StpPacketKind { Data, DataTimestamped, DataMarked, Flag, Unknown };

struct StpPacket {
  unsigned master;
  unsigned channel;
  StpPacketKind kind;
  unsigned channel_register;  // the offset within the channel
  unsigned width_bytes;
  uint64_t value;
};

class TraceHub {
 public:
  static constexpr uint64_t kBase = shared_values::TraceHubBase.address;
  static constexpr unsigned kFirstMaster = shared_values::TraceHubFirstMaster;
  static constexpr unsigned kMasters = 256;
  static constexpr uint64_t kMasterBytes = shared_values::TraceHubMasterStride;
  static constexpr uint64_t kChannelBytes = shared_values::TraceHubChannelStride;

  // Claims the window on the bus, whether the hub is on or off.
  TraceHub(HardwareBus& bus, bool present);
  TraceHub(const TraceHub&) = delete;
  TraceHub& operator=(const TraceHub&) = delete;

  void SetPresent(bool present) { present_ = present; }
  bool Present() const { return present_; }

  // The packets the hub took, in order; none while it was off.
  const std::vector<StpPacket>& Packets() const { return packets_; }
  std::vector<SysTMessage> Messages() const;

 private:
  void Store(uint64_t offset, unsigned width_bytes, uint64_t value);

  bool present_;
  std::vector<StpPacket> packets_;
};

}  // namespace sim
