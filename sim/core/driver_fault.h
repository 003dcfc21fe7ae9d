// A fault the driver's code takes while the simulator runs it: a load or store that the host
// refuses (SIGSEGV, SIGBUS), at an address the board does not back. The driver runs as host
// code, so without a catcher such an access ends the whole program with no report. Caught, it
// ends the call that was running, on an alternate signal stack so that even an overflowed stack
// is caught; nothing of the driver runs after it, and the run reports what happened until then.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/core/linked_driver.h"

namespace sim {

struct DriverFault {
  uint64_t address = 0;      // what the refused access touched
  uint64_t instruction = 0;  // where the faulting instruction lies
  // Whether a frame of the driver's code was running; without one the fault is the simulator's.
  bool in_driver = false;
  // The driver's function that faulted, or that called the code that did (the innermost frame in
  // the driver's code); without one, the function the faulting instruction lies in. A code
  // address in hex where the program's symbols name none.
  std::string function;

  // "the driver faulted at 0x0000000000000005 in pcm::FlashMapLookup"
  std::string Text() const;
};

// Runs `call`; a SIGSEGV or SIGBUS while it runs ends it, and is what this returns. The handlers
// are the catcher's only while the call runs. Calls do not nest.
std::optional<DriverFault> RunCatchingFaults(const DriverImage& driver, const std::function<void()>& call);

// The function of the program that holds the code address, demangled and without its
// parameters ("pcm::FlashMapLookup"), from the program's symbol table; empty when none does.
std::string FunctionAt(uint64_t address);

}  // namespace sim
