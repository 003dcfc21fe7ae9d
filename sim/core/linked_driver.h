// The driver linked into a host program, as the simulator's image loader sees it.
#pragma once

#include <stdint.h>

#include "platform/tables/system_table.h"

namespace sim {

struct DriverImage {
  EFI_IMAGE_ENTRY_POINT entry;
  // The driver's mutable state section, restored to its load-time bytes at every load.
  uint8_t* state_begin;
  uint8_t* state_end;
  // The driver's code, gathered into one section by the host link (cmake/host_driver.cmake), so
  // that a call returning there is known as the driver's.
  const uint8_t* code_begin = nullptr;
  const uint8_t* code_end = nullptr;

  bool InCode(const void* address) const { return Within(address, code_begin, code_end); }
  bool InState(const void* address) const { return Within(address, state_begin, state_end); }

 private:
  // Compared as integers: the address may belong to no object of the range.
  static bool Within(const void* address, const uint8_t* begin, const uint8_t* end) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    return at >= reinterpret_cast<uintptr_t>(begin) && at < reinterpret_cast<uintptr_t>(end);
  }
};

// Defined once per driver build linked into the program (each settings variant is its own program).
DriverImage LinkedDriver();

}  // namespace sim
