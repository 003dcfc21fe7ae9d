// The one seam between the driver and the machine. On the target these are single
// instructions (hardware_backend_x64.cpp); on the host the simulator implements them on its
// hardware bus, so every port, register, interrupt-flag and counter access is modelled and
// recorded. Only the hardware access primitives call these.
#pragma once

#include "types.h"

namespace hw_backend {

UINT8 PortIn8(UINT16 port);
void PortOut8(UINT16 port, UINT8 value);
void PortOut16(UINT16 port, UINT16 value);

UINT16 MmioLoad16(UINTN address);
UINT32 MmioLoad32(UINTN address);
void MmioStore8(UINTN address, UINT8 value);
void MmioStore16(UINTN address, UINT16 value);
void MmioStore32(UINTN address, UINT32 value);
void MmioStore64(UINTN address, UINT64 value);

void InterruptsDisable();
void InterruptsEnable();
UINT64 FlagsRead();

UINT64 TimeStampCounterRead();

}  // namespace hw_backend
