// The firmware the probe runs on, recorded once at entry. Pool buffers its services hand out
// are owned by the driver library's pcm::PoolPtr.
#pragma once

#include "platform/tables/system_table.h"

namespace fwtest {

struct Firmware {
  EFI_HANDLE probe_image;
  EFI_SYSTEM_TABLE* system;
  EFI_BOOT_SERVICES* boot;
  EFI_RUNTIME_SERVICES* runtime;
};

extern Firmware firmware;

}  // namespace fwtest
