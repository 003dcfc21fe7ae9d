// [costs]: what the simulated clock charges for the hardware's work on this board, and the
// report's part that adds it up: the driver's start-up step by step and each event of the script.
#pragma once

#include "sim/hardware/access_costs.h"

namespace sim {

struct BoardSection;

// The table's defaults, with what the board gives instead.
struct CostsDescription {
  AccessCosts costs;
};

extern const BoardSection kCostsSection;

}  // namespace sim
