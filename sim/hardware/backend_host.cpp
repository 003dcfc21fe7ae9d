// The host's hardware backend: each access goes to the simulated machine's bus, which models
// and records it.
#include "platform/hardware_backend.h"
#include "sim/hardware/bus.h"

namespace hw_backend {

namespace {

constexpr UINT64 kFlagsReservedOne = 1ULL << 1;  // reads as 1 on every x86 processor
constexpr UINT64 kFlagsInterruptEnable = 1ULL << 9;

// Looked up again on each access, so the backend follows whichever machine is current at that
// moment. With none alive, the access ends the program.
sim::HardwareBus& Bus() { return sim::HardwareBus::Current(); }

}  // namespace

UINT8 PortIn8(UINT16 port) { return static_cast<UINT8>(Bus().PortRead(port, 1)); }

void PortOut8(UINT16 port, UINT8 value) { Bus().PortWrite(port, 1, value); }

void PortOut16(UINT16 port, UINT16 value) { Bus().PortWrite(port, 2, value); }

UINT16 MmioLoad16(UINTN address) { return static_cast<UINT16>(Bus().MmioRead(address, 2)); }

UINT32 MmioLoad32(UINTN address) { return static_cast<UINT32>(Bus().MmioRead(address, 4)); }

void MmioStore8(UINTN address, UINT8 value) { Bus().MmioWrite(address, 1, value); }

void MmioStore16(UINTN address, UINT16 value) { Bus().MmioWrite(address, 2, value); }

void MmioStore32(UINTN address, UINT32 value) { Bus().MmioWrite(address, 4, value); }

void MmioStore64(UINTN address, UINT64 value) { Bus().MmioWrite(address, 8, value); }

void InterruptsDisable() { Bus().SetInterruptsEnabled(false); }

// The bus runs its enable listener before this returns, even if interrupts were already on, so
// simulated interrupt work can happen inside the call.
void InterruptsEnable() { Bus().SetInterruptsEnabled(true); }

// Models just two bits: 0x202 with interrupts enabled, 0x002 with them disabled. Reading the flags
// adds nothing to the effects log.
UINT64 FlagsRead() { return kFlagsReservedOne | (Bus().InterruptsEnabled() ? kFlagsInterruptEnable : 0); }

UINT64 TimeStampCounterRead() { return Bus().TscRead(); }

}  // namespace hw_backend
