// [diagnostics]: the trace hub, the on-screen debug code and the firmware's console.
#pragma once

#include <optional>

#include "platform/types.h"
#include "sim/devices/system_console.h"

namespace sim {

struct BoardSection;

// What a technician's view of the boot meets: the trace hub, the debug code display (the HOB of a
// platform that has it, its variable as earlier firmware of this boot left it, the platform's
// display switch) and the firmware's console with its modes.
struct DiagnosticsDescription {
  bool trace_hub = false;
  bool debug_code_hob = false;
  std::optional<UINT8> debug_code;
  bool display_switch = false;
  std::optional<ConsoleModes> console;
};

extern const BoardSection kDiagnosticsSection;

}  // namespace sim
