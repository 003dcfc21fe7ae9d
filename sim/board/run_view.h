// What a board section's parts of fwsim's report see of a run of the driver on the board: the
// firmware and the board as the run left them, the steps with what they returned, what was
// there before the driver's entry and what the driver left. fwsim's run provides it; the
// simulator defines it, so that the sections need nothing of fwsim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/core/call_trace.h"
#include "sim/core/driver_findings.h"
#include "sim/core/firmware.h"

namespace sim {

struct RunStep {
  std::string action;                  // "DriverEntry", or the event's action
  const ScriptEvent* event = nullptr;  // null for the entry
  std::vector<EventResult> results;
  size_t first_effect = 0;  // the effects the step caused: [first_effect, end_effect)
  size_t end_effect = 0;
  uint64_t began_ns = 0;  // the simulated clock when the step began and when it ended
  uint64_t ended_ns = 0;
};

// The driver's start-up on the simulated clock, as its sequence told each step's beginning and
// its own end, and the timer's accesses during the entry point.
struct EntryTiming {
  std::vector<uint64_t> step_began_ns;  // step n began at [n - 1]
  std::vector<std::string> step_names;  // its function, as the program's symbols name it
  std::optional<uint64_t> startup_ended_ns;
  uint64_t timer_accesses = 0;  // the 8254's and port 0x61's: a measurement against the timer
};

class RunView {
 public:
  virtual ~RunView() = default;

  virtual const sim::Firmware& Firmware() const = 0;
  virtual const sim::Board& Board() const = 0;
  virtual const std::vector<RunStep>& Steps() const = 0;
  // The driver's name through its component name protocol (empty when it gives none), and
  // whether a handle is one it acts through (its driver bindings), as they were once its entry
  // point returned.
  virtual const std::string& DriverName() const = 0;
  virtual bool IsDriverAgent(EFI_HANDLE handle) const = 0;
  // The driver's image handle once its entry point returned (null when it failed): what the
  // driver registered for, such as its package list, names it.
  virtual EFI_HANDLE DriverImage() const = 0;
  // What the board had set up before the driver's entry: anything else the run made.
  virtual bool TableBeforeEntry(const EFI_CONFIGURATION_TABLE& table) const = 0;
  virtual bool HandleBeforeEntry(EFI_HANDLE handle) const = 0;
  // Whether the address lies in the driver's mutable state, where its pointer variables are.
  virtual bool InDriverState(const void* address) const = 0;
  // What the driver left in its own variables once its entry point returned.
  virtual const DriverFindings& Findings() const = 0;
  // The firmware calls the driver made, grouped by the step (and the start-up step) of each.
  virtual const std::vector<TraceGroup>& Trace() const = 0;
  virtual const EntryTiming& Entry() const = 0;
};

}  // namespace sim
