#include "sim/board/sections.h"

namespace sim {

std::span<const BoardSection> BoardSections() {
  static constexpr BoardSection kSections[] = {
      {"firmware", ReadFirmwareSection}, {"console_variables", ReadConsoleVariablesSection},
      {"smm", ReadSmmSection},           {"boot_script", ReadBootScriptSection},
      {"device", ReadDevicesSection},    {"event", ReadScriptSection},
  };
  return kSections;
}

}  // namespace sim
