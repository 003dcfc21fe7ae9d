#include "qemu_exit.h"

#include "port_io.h"

namespace fwtest {

namespace {

constexpr UINT16 kDebugExitPort = 0xF4;

constexpr UINT8 DebugExitValue(int qemu_exit_code) { return static_cast<UINT8>(qemu_exit_code >> 1); }
static_assert((DebugExitValue(kQemuExitPassed) << 1 | 1) == kQemuExitPassed);
static_assert((DebugExitValue(kQemuExitFailed) << 1 | 1) == kQemuExitFailed);

}  // namespace

void QemuExit(bool passed) {
  UINT8 value = DebugExitValue(passed ? kQemuExitPassed : kQemuExitFailed);
  PortOut8(kDebugExitPort, value);
  // Without the device the write goes nowhere; halting leaves the verdict to the time limit.
  for (;;) asm volatile("cli; hlt");
}

}  // namespace fwtest
