/*
 * Forwards port, memory-mapped and CPU-state accesses to hw_backend. Memory-mapped ones pass
 * through OrderedLoad or OrderedStore and so share the same barriers, while ports and flags go
 * straight through. The PCI Express helpers only add PcieBaseAddress to an offset.
 */
#include "lib/hardware_access.h"

#include "build_settings.h"
#include "platform/hardware_backend.h"

namespace pcm {

UINT8 PortRead8(UINT16 port) { return hw_backend::PortIn8(port); }

UINT8 PortWrite8(UINT16 port, UINT8 value) {
  hw_backend::PortOut8(port, value);
  return value;
}

UINT16 PortWrite16(UINT16 port, UINT16 value) {
  hw_backend::PortOut16(port, value);
  return value;
}

namespace {

// One access of the backend between two ordering barriers, so that the compiler moves no other
// memory access across it.
template <typename Value, Value (*Load)(UINTN)>
Value OrderedLoad(UINTN address) {
  OrderingBarrier();
  Value value = Load(address);
  OrderingBarrier();
  return value;
}

// Returns the value passed in, without reading the device back.
template <typename Value, void (*Store)(UINTN, Value)>
Value OrderedStore(UINTN address, Value value) {
  OrderingBarrier();
  Store(address, value);
  OrderingBarrier();
  return value;
}

}  // namespace

UINT16 MmRead16(UINTN address) { return OrderedLoad<UINT16, hw_backend::MmioLoad16>(address); }
UINT32 MmRead32(UINTN address) { return OrderedLoad<UINT32, hw_backend::MmioLoad32>(address); }

UINT8 MmWrite8(UINTN address, UINT8 value) { return OrderedStore<UINT8, hw_backend::MmioStore8>(address, value); }
UINT16 MmWrite16(UINTN address, UINT16 value) { return OrderedStore<UINT16, hw_backend::MmioStore16>(address, value); }
UINT32 MmWrite32(UINTN address, UINT32 value) { return OrderedStore<UINT32, hw_backend::MmioStore32>(address, value); }
UINT64 MmWrite64(UINTN address, UINT64 value) { return OrderedStore<UINT64, hw_backend::MmioStore64>(address, value); }

// With and_mask 0xFFFFFF00 and or_bits 0x12, a register holding 0xABCD1234 is written as
// 0xABCD1212.
UINT32 MmAndOr32(UINTN address, UINT32 and_mask, UINT32 or_bits) {
  return MmWrite32(address, (MmRead32(address) & and_mask) | or_bits);
}

UINT32 PcieRead32(UINT32 encoded) { return MmRead32(PcieBaseAddress + encoded); }

// Bus 1, device 2, function 3 gives the offset 0x100000 + 0x10000 + 0x3000 = 0x113000. The fields
// are added unmasked, so a function above 7 would carry into the device number.
UINTN PcieFunctionBase(UINT32 bus, UINT32 device, UINT32 function) {
  return PcieBaseAddress + static_cast<UINT64>(bus << 20) + static_cast<UINT64>(device << 15) +
         static_cast<UINT64>(function << 12);
}

void IrqDisable() { hw_backend::InterruptsDisable(); }

void IrqEnable() { hw_backend::InterruptsEnable(); }

// The cut to 16 bits still keeps the interrupt flag, bit 9.
UINT16 ReadFlags16() { return static_cast<UINT16>(hw_backend::FlagsRead()); }

UINT64 ReadFlags() { return hw_backend::FlagsRead(); }

bool IrqEnabled() { return (ReadFlags() & kFlagsInterruptEnable) != 0; }

UINT64 ReadTsc() { return hw_backend::TimeStampCounterRead(); }

}  // namespace pcm
