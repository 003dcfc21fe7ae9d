// The memory of the simulated machine: the flash images placed at their addresses and what the
// firmware's memory services hand out, pool and pages, in boot services memory and in SMRAM. The
// rest of the host's address space is no memory of the machine, whatever the host keeps there:
// a model that reads memory at the driver's word (the hash protocol) and the bus, for an access
// no device claims, ask here first, so that an address the board does not back is a fault the
// run reports rather than a read of the simulator's own memory or a crash.
#pragma once

#include <cstdint>

namespace sim {

// Whether the `size` bytes from `address` lie wholly in one flash image or one live allocation.
bool IsPlacedMemory(uint64_t address, uint64_t size);

// Whether the `size` bytes from `address` lie wholly in the `bytes` from `first`, without a sum
// that could wrap.
constexpr bool RangeHolds(uint64_t first, uint64_t bytes, uint64_t address, uint64_t size) {
  return address >= first && address - first <= bytes && size <= bytes - (address - first);
}

}  // namespace sim
