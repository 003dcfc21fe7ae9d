// The attributes of the console variables in the tests' own terms.
#pragma once

#include "platform/tables/runtime_services.h"

namespace console_test {

// What a variable the platform owns carries: non-volatile, boot and runtime access.
inline constexpr UINT32 kPlatformVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// What a device list the driver writes must carry: boot and runtime access, never
// non-volatile. Spelled as the value the firmware sees rather than taken from the driver's
// constant, so that a wrong constant shows.
inline constexpr UINT32 kDeviceListAttributes = 0x6;

}  // namespace console_test
