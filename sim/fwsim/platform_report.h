// The parts of the report about the platform's services: what the board gave the driver, and
// what the driver published, found or created there: configuration tables, the shared
// interfaces, the PCD values it wrote and its pointer registrations.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/fwsim/board_run.h"

namespace fwsim {

// {driver_image, smm, lock_box, tsc_hz, pit_clock_hz, hob_list, pcd_tokens}: the board's settings.
nlohmann::ordered_json PlatformSettings(const BoardRun& run);
// Every configuration table at the end, in the system table's order.
nlohmann::ordered_json ConfigurationTables(const BoardRun& run);
// The shared list head and the shared state record, wherever they are.
nlohmann::ordered_json SharedInterfaces(const BoardRun& run);
// Null without a PCD protocol; else the values written, in order.
nlohmann::ordered_json PcdWrites(const BoardRun& run);
// Null without a pointer registry; else its handle and the calls it took.
nlohmann::ordered_json PointerRegistrations(const BoardRun& run);

}  // namespace fwsim
