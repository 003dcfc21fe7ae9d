// The S3 boot script part of the report: the records as the PCD database publishes them, the
// table the board's module recorded, and the lock boxes as the service holds them. No address
// is shown, since where memory lies differs from run to run and machine to machine: what a
// record points at is said in words.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/fwsim/board_run.h"

namespace fwsim {

// Null when the PCD database holds neither record token; else {records, table, lock_boxes}.
nlohmann::ordered_json BootScript(const BoardRun& run);

}  // namespace fwsim
