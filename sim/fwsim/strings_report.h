// The "strings" part of fwsim's report: the driver's package list as the HII database holds it.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/fwsim/board_run.h"

namespace fwsim {

// {registered, languages, firmware_information}: whether the HII database holds the package list
// registered for the driver's image, its languages in order, and strings 21 to 23 in each (null
// where a language does not define one). docs/board-files.md gives the schema.
nlohmann::ordered_json StringsReport(const BoardRun& run);

}  // namespace fwsim
