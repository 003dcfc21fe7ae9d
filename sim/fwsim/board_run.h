// One run of the driver on a board: the firmware and the board built, the driver loaded, then
// the board's script, event by event; what each step returned and which effects it caused.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/run_view.h"
#include "sim/core/call_trace.h"
#include "sim/core/driver_fault.h"
#include "sim/core/driver_findings.h"
#include "sim/core/firmware.h"

namespace fwsim {

class BoardRun : public sim::RunView {
 public:
  // What is told the firmware after each step of the run (the entry, then each event).
  using StepWatch = std::function<void(const sim::Firmware&)>;

  // Builds the board and runs everything until the driver faults, failing the driver's call
  // `failure` names when given (sim/core/call_failure.h); throws std::runtime_error when a device
  // model cannot be installed.
  explicit BoardRun(sim::BoardDescription description, std::optional<sim::CallFailurePlan> failure = std::nullopt,
                    StepWatch after_each_step = {});
  ~BoardRun() override;
  BoardRun(const BoardRun&) = delete;
  BoardRun& operator=(const BoardRun&) = delete;

  sim::Firmware& Firmware() { return firmware_; }
  const sim::Firmware& Firmware() const override { return firmware_; }
  const sim::Board& Board() const override { return board_; }
  const std::vector<sim::RunStep>& Steps() const override { return steps_; }
  // None when the entry point never returned: the driver faulted in it.
  std::optional<EFI_STATUS> EntryStatus() const {
    const std::vector<sim::EventResult>& results = steps_.front().results;
    return results.empty() ? std::nullopt : std::optional<EFI_STATUS>(results.front().status);
  }
  // The fault that ended the run, and the step it ended; nothing of the driver ran after it.
  const std::optional<sim::DriverFault>& DriverFault() const { return fault_; }
  const std::string& FaultedStep() const { return steps_.back().action; }
  size_t PoolBeforeEntry() const { return pool_before_entry_; }
  size_t PoolAfterEntry() const { return pool_after_entry_; }
  const std::string& DriverName() const override { return driver_name_; }
  bool IsDriverAgent(EFI_HANDLE handle) const override;
  EFI_HANDLE DriverImage() const override { return driver_image_; }
  bool TableBeforeEntry(const EFI_CONFIGURATION_TABLE& table) const override;
  bool HandleBeforeEntry(EFI_HANDLE handle) const override;
  bool InDriverState(const void* address) const override;
  const sim::DriverFindings& Findings() const override { return findings_; }
  const std::vector<sim::TraceGroup>& Trace() const override { return trace_->Groups(); }
  const sim::EntryTiming& Entry() const override { return entry_; }
  // The driver's image, and the numbers the first allocation of its entry got (pool and pages
  // alike; SMRAM's apart, 0 without SMM): what is numbered below was the board's.
  const sim::DriverImage& Image() const { return image_; }
  size_t FirstMemoryNumberAtEntry() const { return memory_number_at_entry_; }
  size_t FirstSmramNumberAtEntry() const { return smram_number_at_entry_; }
  // The driver's calls to each member that can fail, and whether the failure asked for came.
  const sim::CallCounts& FailableCalls() const { return trace_->FailableCalls(); }
  bool FailureInjected() const { return trace_->FailureInjected(); }

 private:
  template <class Step>
  void Record(std::string action, const sim::ScriptEvent* event, Step step);

  sim::Firmware firmware_;
  sim::Board board_;
  sim::DriverImage image_ = sim::LinkedDriver();
  std::vector<sim::RunStep> steps_;
  std::vector<EFI_CONFIGURATION_TABLE> tables_before_entry_;
  std::vector<EFI_HANDLE> handles_before_entry_;
  size_t pool_before_entry_ = 0;
  size_t pool_after_entry_ = 0;
  size_t memory_number_at_entry_ = 0;
  size_t smram_number_at_entry_ = 0;
  std::string driver_name_;
  EFI_HANDLE driver_image_ = nullptr;
  std::vector<EFI_HANDLE> driver_agents_;
  sim::DriverFindings findings_;
  sim::EntryTiming entry_;
  std::optional<sim::DriverFault> fault_;
  StepWatch after_each_step_;
  // Last, so that it ends first and puts the members it wrapped back while their tables are there.
  std::optional<sim::CallTrace> trace_;
};

}  // namespace fwsim
