// A board as its board file describes it, read and checked, before anything runs: one part for
// each section of the file, and the table of those sections. Each section is a unit of its own,
// sim/board/<name>_section.{h,cpp}: its description, the reading of its keys, what it sets up and
// its parts of fwsim's report (sections.h); a new section adds its files, its part here and its
// row in the table.
#pragma once

#include <string>
#include <vector>

#include "sim/board/boot_script_section.h"
#include "sim/board/console_variables_section.h"
#include "sim/board/costs_section.h"
#include "sim/board/devices_section.h"
#include "sim/board/diagnostics_section.h"
#include "sim/board/firmware_information_section.h"
#include "sim/board/firmware_section.h"
#include "sim/board/flash_section.h"
#include "sim/board/lock_box_section.h"
#include "sim/board/platform_section.h"
#include "sim/board/script_section.h"

namespace sim {

struct BoardDescription {
  std::string file;  // as it was named to the loader
  std::string name;
  std::string description;
  FirmwareDescription firmware;
  std::vector<ConsoleVariableDescription> console_variables;
  std::vector<DeviceDescription> devices;
  PlatformDescription platform;
  CostsDescription costs;
  LockBoxDescription lock_box;
  BootScriptDescription boot_script;
  std::vector<ScriptEvent> script;
  std::optional<FlashDescription> flash;
  FirmwareInformationRegion firmware_information;
  DiagnosticsDescription diagnostics;
};

// The sections in the order they are read: a section may rely on those before it.
inline constexpr const BoardSection* kBoardSections[] = {
    &kFirmwareSection,             // [firmware]
    &kConsoleVariablesSection,     // [console_variables.NAME]
    &kDevicesSection,              // [[device]]
    &kPlatformSection,             // [platform]
    &kCostsSection,                // [costs]
    &kLockBoxSection,              // [lock_box], which needs [platform]'s SMM
    &kBootScriptSection,           // [boot_script], which needs [platform]'s PCD database
    &kFlashSection,                // [flash]
    &kFirmwareInformationSection,  // [firmware_information], beside [flash] and [platform.pcd]
    &kScriptSection,               // [[event]], naming devices and interfaces, signalling SMM
    &kDiagnosticsSection,          // [diagnostics]
};

}  // namespace sim
