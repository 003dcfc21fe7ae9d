// Compiled into each host build of the driver: tells the loader where its entry and state are.
#include "sim/core/linked_driver.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The linker provides these bounds for any section whose name is a C identifier.
extern "C" uint8_t __start_pcm_driver_state[];
extern "C" uint8_t __stop_pcm_driver_state[];
// The host link script gives these for the section holding the driver's code.
extern "C" const uint8_t __start_pcm_driver_text[];
extern "C" const uint8_t __stop_pcm_driver_text[];

namespace sim {

DriverImage LinkedDriver() {
  return {&DriverEntry, __start_pcm_driver_state, __stop_pcm_driver_state, __start_pcm_driver_text,
          __stop_pcm_driver_text};
}

}  // namespace sim
