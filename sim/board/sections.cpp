#include "sim/board/sections.h"

namespace sim {

std::span<const BoardSection> BoardSections() {
  static constexpr BoardSection kSections[] = {
      {"firmware", ReadFirmwareSection}, {"console_variables", ReadConsoleVariablesSection},
      {"device", ReadDevicesSection},    {"platform", ReadPlatformSection},
      {"flash", ReadFlashSection},       {"firmware_information", ReadFirmwareInformationSection},
      {"event", ReadScriptSection},      {"diagnostics", ReadDiagnosticsSection},
  };
  return kSections;
}

}  // namespace sim
