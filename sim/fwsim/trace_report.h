// The report's parts drawn from the call trace (sim/core/call_trace.h): the trace itself, for
// --trace, and what the driver looked for and did not find, which every report holds.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "sim/board/report_part.h"
#include "sim/core/call_trace.h"

namespace fwsim {

// [{"step": ..., "calls": [{"service", "arguments", "result", "failed"}]}]
nlohmann::ordered_json TraceJson(const std::vector<sim::TraceGroup>& trace);
void TraceText(const nlohmann::ordered_json& trace, const nlohmann::ordered_json& report, sim::ReportText& text);

// The lookups that failed: [{"looked_for", "what", "service", "status", "step", "times"}].
nlohmann::ordered_json NotFoundJson(const std::vector<sim::TraceGroup>& trace);
void NotFoundText(const nlohmann::ordered_json& not_found, const nlohmann::ordered_json& report, sim::ReportText& text);

}  // namespace fwsim
