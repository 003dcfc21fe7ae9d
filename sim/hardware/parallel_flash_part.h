// A parallel flash part on the memory bus, on an 8-bit data path: it takes commands as byte
// writes and answers its identification word once told to. Two command sets:
// - three-cycle (JEDEC unlock): 0xAA at the first command address, 0x55 at the second, then
//   0x90 at the first enter identification; 0xF0 anywhere leaves it. A broken unlock sequence
//   falls back to reading the array.
// - one-cycle: 0x90 anywhere enters identification, 0xFF anywhere leaves it.
// Every other write, and every write wider than a byte, is ignored. In identification mode the
// 16-bit identification word sits at the ID offset and every other byte reads as zero; else
// the erased array reads as ones.
#pragma once

#include <cstdint>

#include "sim/hardware/bus.h"

namespace sim {

struct ParallelFlashConfig {
  enum class CommandSet { ThreeCycle, OneCycle };
  CommandSet command_set = CommandSet::ThreeCycle;
  uint64_t base = 0xFFF00000;
  uint64_t size = 1 << 20;
  uint16_t identification = 0x22DA;  // manufacturer in the low byte
  uint64_t id_offset = 0;
  uint64_t first_command_offset = 0x555;  // three-cycle parts only
  uint64_t second_command_offset = 0x2AA;
};

class ParallelFlashPart {
 public:
  enum class Mode { ReadArray, FirstUnlockSeen, SecondUnlockSeen, Identification };

  ParallelFlashPart(HardwareBus& bus, const ParallelFlashConfig& config);
  ParallelFlashPart(const ParallelFlashPart&) = delete;
  ParallelFlashPart& operator=(const ParallelFlashPart&) = delete;

  Mode CurrentMode() const { return mode_; }

 private:
  uint64_t Read(uint64_t offset, unsigned width) const;
  void Command(uint64_t offset, uint8_t command);

  ParallelFlashConfig config_;
  Mode mode_ = Mode::ReadArray;
};

}  // namespace sim
