// The probe's own port accesses and interrupt flag, for the hardware it checks the driver
// against: the 8254, the CMOS pair, QEMU's exit device.
#pragma once

#include "platform/types.h"

namespace fwtest {

inline UINT8 PortIn8(UINT16 port) {
  UINT8 value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void PortOut8(UINT16 port, UINT8 value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline UINT64 ReadTimeStampCounter() {
  UINT32 low, high;
  asm volatile("rdtsc" : "=a"(low), "=d"(high));
  return UINT64{high} << 32 | low;
}

// Interrupts off until the guard ends, then as they were.
class InterruptsOff {
 public:
  InterruptsOff() { asm volatile("pushfq; popq %0; cli" : "=r"(flags_) : : "memory"); }
  ~InterruptsOff() {
    if (flags_ & kInterruptFlag) asm volatile("sti" : : : "memory");
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  static constexpr UINT64 kInterruptFlag = 0x200;
  UINT64 flags_;
};

}  // namespace fwtest
