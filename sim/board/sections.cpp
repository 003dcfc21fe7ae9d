/*
 * A constant table pairs each top-level key with the function that reads it; the span points into
 * static storage, so it stays valid after the call returns.
 */
#include "sim/board/sections.h"

namespace sim {

std::span<const BoardSection> BoardSections() {
  static constexpr BoardSection kSections[] = {
      {"firmware", ReadFirmwareSection}, {"console_variables", ReadConsoleVariablesSection},
      {"device", ReadDevicesSection},    {"platform", ReadPlatformSection},
      {"lock_box", ReadLockBoxSection},  {"boot_script", ReadBootScriptSection},
      {"flash", ReadFlashSection},       {"firmware_information", ReadFirmwareInformationSection},
      {"event", ReadScriptSection},      {"diagnostics", ReadDiagnosticsSection},
  };
  return kSections;
}

}  // namespace sim
