// The "diagnostics" part of fwsim's report: what a technician would have seen of the run.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/fwsim/board_run.h"

namespace fwsim {

// {post_codes, cmos, trace_hub, debug_code, display_switch, screen}: the post code port's
// writes, the CMOS writes through the index/data pair, the trace hub's decoded messages, the
// debug code variable, the display switch's calls and the console's screen as the run left
// it. docs/board-files.md gives the schema.
nlohmann::ordered_json DiagnosticsReport(const BoardRun& run);

}  // namespace fwsim
