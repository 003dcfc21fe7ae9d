// The CMOS RAM of the PC's real-time clock behind the index/data pair 0x70/0x71: a write to 0x70
// selects a byte (bits 0-6; bit 7 masks NMI), and 0x71 reads or writes that byte. The clock's own
// registers are not modelled, every one of the 128 bytes is plain RAM.
//
// An interrupt handler that uses the pair between the index and the data write would move the
// index, so each data write is recorded with whether interrupts were masked across the pair.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shared_values.h"
#include "sim/hardware/bus.h"

namespace sim {

class Cmos {
 public:
  static constexpr uint16_t kIndexPort = shared_values::CmosIndexPort.port;
  static constexpr uint16_t kDataPort = shared_values::CmosDataPort.port;
  static constexpr uint8_t kNmiMask = 0x80;

  struct Write {
    uint8_t index;
    uint8_t value;
    bool interrupts_masked;  // at the index write and at this data write
  };

  // Claims both ports on the bus.
  explicit Cmos(HardwareBus& bus);
  Cmos(const Cmos&) = delete;
  Cmos& operator=(const Cmos&) = delete;

  uint8_t Byte(uint8_t index) const { return ram_.at(index); }
  const std::vector<Write>& Writes() const { return writes_; }

 private:
  HardwareBus& bus_;
  std::array<uint8_t, 128> ram_{};
  uint8_t index_ = 0;
  bool masked_at_index_ = false;
  std::vector<Write> writes_;
};

}  // namespace sim
