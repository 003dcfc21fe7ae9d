// [platform]: what the platform gives the driver beyond UEFI itself, and how the driver is
// loaded.
#pragma once

#include <string_view>

#include "sim/pi/platform_services.h"

namespace sim {

struct BoardSection;

// The platform's services as [platform] gives them, the ground the other sections' set-up adds
// to, and the driver image's code type.
struct PlatformDescription {
  PlatformServicesConfig services;
  EFI_MEMORY_TYPE driver_code_type = EfiBootServicesCode;  // EfiRuntimeServicesCode for a runtime image
};
// "runtime", "inside": the names board files and reports give these settings.
std::string_view DriverImageName(EFI_MEMORY_TYPE code_type);
std::string_view SmmName(SmmPresence smm);
// "UINT32", "BOOLEAN", "VOID*": a PCD token's type as the platform's declarations spell it.
std::string_view PcdTypeName(PcdDatabase::Type type);

extern const BoardSection kPlatformSection;

}  // namespace sim
