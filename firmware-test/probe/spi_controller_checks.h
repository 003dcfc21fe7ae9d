// The SPI flash controller's place at PCI Express 0/31/5, checked around the driver's start:
// q35 has no controller there, and then the registers its all-ones BAR would point at must
// read afterwards as they did before.
#pragma once

#include "report.h"

namespace fwtest {

struct SpiControllerSnapshot {
  UINT16 vendor_id;
  UINT32 bar;
  UINT32 registers[8];  // the registers the driver reads, behind the BAR as it reads then
};

// Taken before the driver is started.
SpiControllerSnapshot TakeSpiControllerSnapshot();
void CheckSpiControllerUntouched(Report& report, const SpiControllerSnapshot& before);

}  // namespace fwtest
