// Single hardware accesses: I/O ports, memory-mapped registers, PCI Express configuration space
// and CPU state. Each operation is one access (MmAndOr32 one read and one write) and keeps no
// state. Hardware is reached through these only.
#pragma once

#include "platform/types.h"

namespace pcm {

// The interrupt flag (IF) in the flags register.
inline constexpr UINT64 kFlagsInterruptEnable = 1ULL << 9;

UINT8 PortRead8(UINT16 port);
UINT8 PortWrite8(UINT16 port, UINT8 value);
UINT16 PortWrite16(UINT16 port, UINT16 value);

// Exactly the width named, between two ordering barriers.
UINT16 MmRead16(UINTN address);
UINT32 MmRead32(UINTN address);
// A device that decodes the width of each store (a trace hub's channel registers, a flash part's
// command bytes) gets exactly the width named.
UINT8 MmWrite8(UINTN address, UINT8 value);
UINT16 MmWrite16(UINTN address, UINT16 value);
UINT32 MmWrite32(UINTN address, UINT32 value);
UINT64 MmWrite64(UINTN address, UINT64 value);
// Writes (read AND mask) OR bits and returns it; not atomic against other bus masters.
UINT32 MmAndOr32(UINTN address, UINT32 and_mask, UINT32 or_bits);

// `encoded` is bus << 20 | device << 15 | function << 12 | register, within the enhanced
// configuration window at PcieBaseAddress.
UINT32 PcieRead32(UINT32 encoded);
// The configuration space base of one function; callers add register offsets.
UINTN PcieFunctionBase(UINT32 bus, UINT32 device, UINT32 function);

void IrqDisable();
void IrqEnable();
UINT16 ReadFlags16();
UINT64 ReadFlags();
bool IrqEnabled();

UINT64 ReadTsc();

// A compiler barrier: no memory access moves across it. It emits no fence instruction.
inline void OrderingBarrier() { __asm__ __volatile__("" : : : "memory"); }

}  // namespace pcm
