// What the sections of a board file set up (sections.h): before anything is built, and on the
// firmware once the platform's services are there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sim/core/firmware.h"
#include "sim/devices/system_console.h"
#include "sim/modules/display_switch.h"
#include "sim/pi/platform_services.h"

namespace sim {

// What the sections set up before anything is built.
struct BoardSetUp {
  // The firmware's revision and vendor in its system table; none: the firmware's own. Given
  // before the platform's services, since SMM copies the revision into its own table.
  std::optional<UINT32> firmware_revision;
  std::optional<std::u16string> firmware_vendor;
  PlatformServicesConfig platform;
  LoadOptions driver;  // how the driver is loaded
};

// The models the sections set up on the firmware, kept for the board's life.
struct BoardEquipment {
  std::unique_ptr<SystemConsole> console;  // the firmware's console, which the system table names
  std::unique_ptr<DisplaySwitch> display_switch;
};

}  // namespace sim
