// The target's hardware backend: each operation is the single x86-64 instruction or volatile
// access it names.
#include "hardware_backend.h"

namespace hw_backend {

// Performs port, memory-mapped, interrupt-flag and time stamp accesses directly on the processor,
// with no state kept and no argument checked.
UINT8 PortIn8(UINT16 port) {
  UINT8 value;
  __asm__ __volatile__("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void PortOut8(UINT16 port, UINT8 value) { __asm__ __volatile__("outb %0, %1" : : "a"(value), "Nd"(port)); }

void PortOut16(UINT16 port, UINT16 value) { __asm__ __volatile__("outw %0, %1" : : "a"(value), "Nd"(port)); }

// The volatile access keeps the compiler from dropping, repeating or merging device reads; the
// address must already be mapped.
UINT16 MmioLoad16(UINTN address) { return *reinterpret_cast<volatile UINT16*>(address); }

UINT32 MmioLoad32(UINTN address) { return *reinterpret_cast<volatile UINT32*>(address); }

void MmioStore8(UINTN address, UINT8 value) { *reinterpret_cast<volatile UINT8*>(address) = value; }

void MmioStore16(UINTN address, UINT16 value) { *reinterpret_cast<volatile UINT16*>(address) = value; }

void MmioStore32(UINTN address, UINT32 value) { *reinterpret_cast<volatile UINT32*>(address) = value; }

void MmioStore64(UINTN address, UINT64 value) { *reinterpret_cast<volatile UINT64*>(address) = value; }

// The memory clobber stops the compiler from moving memory accesses across the instruction, so
// work meant to run with interrupts off stays after it.
void InterruptsDisable() { __asm__ __volatile__("cli" : : : "memory"); }

void InterruptsEnable() { __asm__ __volatile__("sti" : : : "memory"); }

UINT64 FlagsRead() {
  UINT64 flags;
  // RFLAGS can't be read by a plain move, so it goes through the stack; bit 9 is the interrupt
  // flag.
  __asm__ __volatile__("pushfq\n\tpopq %0" : "=r"(flags) : : "memory");
  return flags;
}

UINT64 TimeStampCounterRead() {
  UINT32 low, high;
  __asm__ __volatile__("rdtsc" : "=a"(low), "=d"(high));
  // Widening comes before the shift, since high is only 32 bits: high 1 and low 2 give
  // 0x100000002.
  return (static_cast<UINT64>(high) << 32) | low;
}

}  // namespace hw_backend
