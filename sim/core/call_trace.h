// The trace of the firmware calls the driver makes: every boot and runtime service, and every
// member of the platform's modules that the trace wraps, with its arguments as a person reads
// them and what it returned, in the order the driver made them, grouped by the step of the run
// (and the start-up step) that led to them.
//
// Only the driver's own calls are kept: a wrapped member is the driver's call when it returns
// into the driver's code (DriverImage's code bounds), so that what the board's models and the
// firmware itself call on the driver's behalf (a model driver's Start inside ConnectController,
// a notification of another module) stays out.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/call_failure.h"
#include "sim/core/firmware.h"
#include "sim/core/linked_driver.h"

namespace sim {

// The services the driver's lookups in memory are traced as (CallTrace::Lookup).
inline constexpr std::string_view kConfigurationTableLookup = "looking for configuration table";
inline constexpr std::string_view kHobLookup = "looking for HOB";
inline constexpr std::string_view kFlashRegionLookup = "looking for flash region";

struct TracedCall {
  std::string service;  // "LocateProtocol", "Pcd.GetSize"
  std::vector<std::string> arguments;
  std::string result;     // the status's name, the value returned, or empty for a member that returns nothing
  bool failed = false;    // an error status
  bool injected = false;  // failed by the trace's plan, the member not called
};

struct TraceGroup {
  std::string label;  // "DriverEntry, start-up step 3", or the event's action
  std::vector<TracedCall> calls;
};

class CallTrace {
 public:
  // Wraps the firmware's boot and runtime services; one trace at a time.
  CallTrace(Firmware& firmware, const DriverImage& driver);
  ~CallTrace();
  CallTrace(const CallTrace&) = delete;
  CallTrace& operator=(const CallTrace&) = delete;

  // Wraps the members of the platform's modules now on the handle database (or the configuration
  // table), leaving those already wrapped: called again whenever modules may have arrived.
  void WrapModules();
  // Calls from now on join a new group.
  void BeginGroup(std::string label);
  const std::vector<TraceGroup>& Groups() const { return groups_; }

  // Fails the driver's call the plan names, from now on; one plan at a time.
  void FailCall(CallFailurePlan plan) { plan_ = std::move(plan); }
  // The driver's calls so far to each member that can fail, and whether the plan's call came.
  const CallCounts& FailableCalls() const { return failable_calls_; }
  bool FailureInjected() const { return injected_; }

  // What the wrapped members use.
  static CallTrace* Active();
  bool FromDriver(const void* return_address) const;
  Firmware& TracedFirmware() const { return firmware_; }
  size_t Begin(std::string service, std::vector<std::string> arguments);
  void End(size_t call, std::string result, bool failed);
  // Counts the driver's call `call` (begun) to a member that can fail, and gives the status to
  // fail it with, ended, when it is the one the plan names.
  std::optional<EFI_STATUS> Failing(size_t call);
  // A lookup the driver made in memory (a configuration table, a HOB, a flash region), as the
  // driver tells it (src/lib/lookup_watch.h), under one of the lookup services above.
  void Lookup(std::string_view service, std::vector<std::string> arguments, EFI_STATUS status);
  // Puts a member back as it was when the trace ends.
  void OnEnd(std::function<void()> restore) { restores_.push_back(std::move(restore)); }

 private:
  struct CallAt {
    size_t group;
    size_t index;
  };

  Firmware& firmware_;
  const DriverImage driver_;
  std::vector<TraceGroup> groups_;
  std::vector<CallAt> calls_;
  std::vector<std::function<void()>> restores_;
  CallCounts failable_calls_;
  std::optional<CallFailurePlan> plan_;
  bool injected_ = false;
};

}  // namespace sim
