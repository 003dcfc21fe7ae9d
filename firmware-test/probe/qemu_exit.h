// Ends the QEMU run with the probe's verdict through the isa-debug-exit device
// (-device isa-debug-exit,iobase=0xf4,iosize=0x04). QEMU exits with (value << 1) | 1, so the
// run script sees 33 for a run whose checks all passed and 35 for one with a failed check;
// any other exit (0 from a reset, 124 from the time limit) means the probe never got here.
#pragma once

namespace fwtest {

inline constexpr int kQemuExitPassed = 33;
inline constexpr int kQemuExitFailed = 35;

[[noreturn]] void QemuExit(bool passed);

}  // namespace fwtest
