// [platform]: what the platform gives the driver beyond UEFI itself, and how the driver is
// loaded.
#pragma once

#include <vector>

#include <toml++/toml.h>

#include "sim/pi/platform_services.h"

namespace sim {

struct BoardSection;

// The platform's services as [platform] gives them, the ground the other sections' set-up adds
// to, and the driver image's code type.
struct PlatformDescription {
  PlatformServicesConfig services;
  EFI_MEMORY_TYPE driver_code_type = EfiBootServicesCode;  // EfiRuntimeServicesCode for a runtime image
  // Where the file gives each token of `services.pcd` its value, in their order.
  std::vector<toml::source_region> pcd_value_places;
};

extern const BoardSection kPlatformSection;

}  // namespace sim
