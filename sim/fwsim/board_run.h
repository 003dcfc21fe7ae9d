// One run of the driver on a board: the firmware and the board built, the driver loaded, then
// the board's script, event by event; what each step returned and which effects it caused.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/core/driver_findings.h"
#include "sim/core/firmware.h"

namespace fwsim {

struct RunStep {
  std::string action;                       // "DriverEntry", or the event's action
  const sim::ScriptEvent* event = nullptr;  // null for the entry
  std::vector<sim::EventResult> results;
  size_t first_effect = 0;  // the effects the step caused: [first_effect, end_effect)
  size_t end_effect = 0;
};

class BoardRun {
 public:
  // Builds the board and runs everything; throws std::runtime_error when a device model cannot
  // be installed.
  explicit BoardRun(sim::BoardDescription description);

  sim::Firmware& Firmware() { return firmware_; }
  const sim::Firmware& Firmware() const { return firmware_; }
  const sim::Board& Board() const { return board_; }
  const std::vector<RunStep>& Steps() const { return steps_; }
  EFI_STATUS EntryStatus() const { return steps_.front().results.front().status; }
  size_t PoolBeforeEntry() const { return pool_before_entry_; }
  size_t PoolAfterEntry() const { return pool_after_entry_; }
  // The driver's name through its component name protocol, and the handles it acts through
  // (its driver bindings), as they were once its entry point returned.
  const std::string& DriverName() const { return driver_name_; }
  // The driver's image handle once its entry point returned (null when it failed): what the
  // driver registered for, such as its package list, names it.
  EFI_HANDLE DriverImage() const { return driver_image_; }
  // What the driver left in its own variables once its entry point returned.
  const sim::DriverFindings& Findings() const { return findings_; }
  bool IsDriverAgent(EFI_HANDLE handle) const;
  // What the board had set up before the driver's entry: anything else the run made.
  bool TableBeforeEntry(const EFI_CONFIGURATION_TABLE& table) const;
  bool HandleBeforeEntry(EFI_HANDLE handle) const;
  // Whether the address lies in the driver's mutable state, where its pointer variables are.
  bool InDriverState(const void* address) const;

 private:
  template <class Step>
  void Record(std::string action, const sim::ScriptEvent* event, Step step);

  sim::Firmware firmware_;
  sim::Board board_;
  sim::DriverImage image_ = sim::LinkedDriver();
  std::vector<RunStep> steps_;
  std::vector<EFI_CONFIGURATION_TABLE> tables_before_entry_;
  std::vector<EFI_HANDLE> handles_before_entry_;
  size_t pool_before_entry_ = 0;
  size_t pool_after_entry_ = 0;
  std::string driver_name_;
  EFI_HANDLE driver_image_ = nullptr;
  std::vector<EFI_HANDLE> driver_agents_;
  sim::DriverFindings findings_;
};

}  // namespace fwsim
