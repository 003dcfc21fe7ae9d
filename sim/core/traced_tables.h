// Which members the call trace wraps: every boot and runtime service, and the members of the
// platform's modules the driver calls (call_trace.h).
#pragma once

#include "platform/tables/boot_services.h"
#include "platform/tables/runtime_services.h"
#include "sim/core/call_trace.h"

namespace sim {

void WrapServiceTables(CallTrace& trace, EFI_BOOT_SERVICES& table, EFI_RUNTIME_SERVICES& runtime);
// The modules' interfaces on the handle database, the DXE services table among the configuration
// tables and the SMM system table the SMM base protocol gives.
void WrapModuleInterfaces(CallTrace& trace, Firmware& firmware);

}  // namespace sim
