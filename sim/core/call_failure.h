// Failing one of the driver's own firmware calls on purpose, to see what the driver does when a
// service fails: the call trace (call_trace.h) counts the driver's calls to every member that
// returns a status and, given a plan, fails the one the plan names without calling the member.
//
//   fwsim::BoardRun clean(board);                              // how often the driver calls each
//   size_t pools = clean.FailableCalls().at("AllocatePool");
//   fwsim::BoardRun run(board, sim::CallFailurePlan{"AllocatePool", 3, EFI_OUT_OF_RESOURCES});
//   EXPECT_TRUE(run.FailureInjected());
//
// A run is deterministic up to the failed call, so the k-th call of a faulted run is the k-th
// call of the clean run.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace sim {

struct CallFailurePlan {
  std::string service;  // as the trace names it: "AllocatePool", "Pcd.SetPtr", "Smst.SmmLocateProtocol"
  size_t call = 1;      // the driver's k-th call to it, counted from 1
  EFI_STATUS status = EFI_DEVICE_ERROR;
};

// The driver's calls to each member that can fail (one returning a status), by the trace's name.
using CallCounts = std::map<std::string, size_t>;

// What a service plausibly fails with: EFI_OUT_OF_RESOURCES for an allocation, else
// EFI_DEVICE_ERROR.
EFI_STATUS PlausibleFailure(std::string_view service);

}  // namespace sim
