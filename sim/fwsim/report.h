// What fwsim shows of a run: one JSON document holds all of it (docs/board-files.md gives its
// schema), and the report for a person and the board's graph are drawn from that document, so
// that the three never tell different stories.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "sim/board/report_part.h"
#include "sim/fwsim/board_run.h"

namespace fwsim {

// The version of the report's schema: the value of its "format" key.
inline constexpr int kReportFormat = 1;

using ReportOptions = sim::ReportOptions;

// The writer's own parts (the board, the driver, the handles, the pool, the faults) and every
// section's parts, each where its row says (sim/board/report_part.h).
nlohmann::ordered_json Report(const BoardRun& run, const ReportOptions& options);

// The report as text for a person.
std::string TextReport(const nlohmann::ordered_json& report);

// The handle database as a Graphviz graph: each handle with its path, protocols and tags, the
// console devices, other devices, drivers and interface-only handles drawn apart, the device
// tree along the paths, the links from parents to the children they opened BY_CHILD_CONTROLLER,
// and the drivers that hold each device.
std::string BoardGraph(const nlohmann::ordered_json& report);

// Whether the run went wrong: a firmware rule broken, or pool the run left allocated.
bool RunFailed(const nlohmann::ordered_json& report);

// Whether the run gave warnings: what the board is likely missing, though no rule was broken.
bool HasWarnings(const nlohmann::ordered_json& report);

}  // namespace fwsim
