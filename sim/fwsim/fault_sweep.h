// fwsim --fault-sweep: the board run once clean, to count the driver's calls to every member
// that can fail, then once for each (member, k) with the driver's k-th call to it failed
// (sim/core/call_failure.h), each in a child process of its own so that a crash is caught.
// Each faulted run is judged against the clean one (fault_sweep_judge.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/board/board_description.h"
#include "sim/core/call_failure.h"

namespace fwsim {

// The version of the sweep document's schema (docs/fault-sweep.schema.json).
inline constexpr int kFaultSweepFormat = 1;

struct SweepOptions {
  std::optional<EFI_STATUS> status;  // what every call fails with; none: sim::PlausibleFailure
  std::optional<std::string> only;   // one member's calls alone
  unsigned jobs = 1;                 // children at a time
  bool progress = false;             // a running count on stderr
};

// A point of the board that fails though it is known to: `reason` says why and who mends it.
struct AcceptedOutcome {
  std::string board;  // the board file's name without its folder and extension: "desktop"
  std::string service;
  size_t call;
  std::string reason;
};

struct PointOutcome {
  sim::CallFailurePlan point;
  std::string crash;                    // how the child ended when it did not end its run: "SIGSEGV"
  std::vector<std::string> failures;    // what the run did wrong
  std::vector<std::string> expected;    // how it differed from the clean run without doing wrong
  std::optional<std::string> accepted;  // the reason a failing point is accepted
  bool Failed() const { return !crash.empty() || !failures.empty(); }
};

struct SweepResult {
  std::string board;       // as named on the command line
  sim::CallCounts counts;  // the clean run's, of the members swept
  std::vector<PointOutcome> points;
  std::vector<AcceptedOutcome> stale;  // accepted for this board, yet the point did not fail
  double seconds = 0;                  // wall time, clean run included
  size_t Survived() const;
  size_t Accepted() const;
  // Whether the sweep fails: a point failed that is not accepted, or an accepted one did not.
  bool Failed() const;
};

// Runs the sweep. Throws std::invalid_argument for an `only` the driver never calls.
SweepResult FaultSweep(const std::string& board_file, const sim::BoardDescription& board, const SweepOptions& options,
                       const std::vector<AcceptedOutcome>& accepted);

// The accepted outcomes a TOML file lists (`[[accepted]]` tables of board, service, call and
// reason); throws std::invalid_argument naming what is wrong.
std::vector<AcceptedOutcome> ReadAcceptedOutcomes(const std::string& file);

// The board's name in an accepted outcome: "examples/desktop.toml" is "desktop".
std::string BoardStem(const std::string& board_file);

// The sweep as one JSON document, and as a table with its summary for a person.
nlohmann::ordered_json SweepJson(const SweepResult& result);
std::string SweepTable(const SweepResult& result);

}  // namespace fwsim
