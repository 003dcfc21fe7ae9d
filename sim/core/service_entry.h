// What every service implementation begins with: the live firmware, checked against the limits
// UEFI sets its caller, and buffers handed back to callers.
#pragma once

#include <cstddef>

#include "sim/core/firmware.h"

namespace sim {

// The UEFI limits a service's caller must keep, beyond its task priority level.
enum class ServiceClass {
  Boot,     // not after ExitBootServices, nor from SMM code that runs after its entry point
  Memory,   // nor from an exit-boot-services notification
  Runtime,  // any time, but from outside SMM
  Smram,    // an SMM protocol's member: any time, from SMM code too
};

// Every service begins here: the live firmware, with a fault recorded when the call comes above
// the service's task priority limit, at a time its class forbids, or from SMM code that may not
// leave SMM (an SMM call-out).
Firmware& EnterService(const char* name, EFI_TPL max_tpl, ServiceClass service_class = ServiceClass::Boot);

// Whether `event` is open. One that is not (closed, or never an event) is the caller's mistake,
// recorded as a fault naming the service; the service then answers EFI_INVALID_PARAMETER.
bool OpenEventOrFault(Firmware& firmware, const char* service, EFI_EVENT event);

// A pool buffer a service returns to its caller, who frees it; null when pool is exhausted.
void* AllocateReturnedBuffer(Firmware& firmware, size_t bytes, EFI_MEMORY_TYPE type = EfiBootServicesData);

}  // namespace sim
