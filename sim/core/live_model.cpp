#include "sim/core/live_model.h"

#include <string>

#include "sim/core/firmware.h"

namespace sim {

void RecordNoModelAlive(std::string_view member) {
  Firmware::Current().RecordFault(std::string(member) + " called with no model alive");
}

}  // namespace sim
