/*
 * Emulates a 128-byte RAM behind an index/data port pair: a write to the first port picks the byte
 * that later accesses to the second one read or overwrite.
 */
#include "sim/hardware/cmos.h"

namespace sim {

Cmos::Cmos(HardwareBus& bus) : bus_(bus) {
  bus_.ClaimPorts(kIndexPort, 2,
                  {[this](uint64_t offset, unsigned) -> uint64_t {
                     // The index register is write-only; the data port reads the selected byte.
                     return offset == 0 ? ~0ULL : ram_[index_];
                   },
                   [this](uint64_t offset, unsigned, uint64_t value) {
                     auto byte = static_cast<uint8_t>(value);
                     if (offset == 0) {
                       // Dropping bit 7 keeps the index within 0-127, inside ram_: 0x8F selects
                       // byte 0x0F.
                       index_ = byte & ~kNmiMask;
                       masked_at_index_ = !bus_.InterruptsEnabled();
                       return;
                     }
                     ram_[index_] = byte;
                     writes_.push_back({index_, byte, masked_at_index_ && !bus_.InterruptsEnabled()});
                   }});
}

}  // namespace sim
