// Failing one of the driver's calls on a board (sim/core/call_failure.h): what a clean run
// counts, and a faulted run that meets the same calls up to the one it fails.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/board/board_file.h"
#include "sim/core/call_failure.h"
#include "sim/fwsim/board_run.h"

namespace {

sim::BoardDescription Desktop() {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard("desktop"));
  EXPECT_TRUE(file.ok());
  return file.board;
}

std::vector<sim::TracedCall> Calls(const fwsim::BoardRun& run) {
  std::vector<sim::TracedCall> calls;
  for (const sim::TraceGroup& group : run.Trace()) calls.insert(calls.end(), group.calls.begin(), group.calls.end());
  return calls;
}

TEST(CallFailure, ACleanRunCountsTheDriversCallsToEveryMemberThatCanFail) {
  fwsim::BoardRun run(Desktop());
  std::map<std::string, size_t> traced;
  for (const sim::TracedCall& call : Calls(run)) ++traced[call.service];
  for (const auto& [service, count] : run.FailableCalls()) EXPECT_EQ(count, traced[service]) << service;
  // Members that return a value, and the driver's lookups in memory, have no failure to give.
  for (const char* cannot_fail : {"Pcd.Get64", "Pcd.GetSize", "looking for HOB"}) {
    EXPECT_GT(traced[cannot_fail], 0U) << cannot_fail;
    EXPECT_EQ(run.FailableCalls().count(cannot_fail), 0U) << cannot_fail;
  }
  for (const char* module_member : {"AllocatePool", "Pcd.Set64", "SmmBase2.InSmm", "SmmCommunication.Communicate"})
    EXPECT_GT(run.FailableCalls().count(module_member), 0U) << module_member;
  EXPECT_FALSE(run.FailureInjected());
}

// Each service's last call, failed: the run makes the clean run's calls up to it, then fails it
// with the plan's status.
TEST(CallFailure, AFaultedRunMeetsTheCleanRunsCallsUpToTheOneItFails) {
  std::vector<sim::TracedCall> clean_calls;
  sim::CallCounts counts;
  {
    fwsim::BoardRun clean(Desktop());
    clean_calls = Calls(clean);
    counts = clean.FailableCalls();
  }
  for (const char* service : {"AllocatePool", "LocateProtocol", "Pcd.Set64", "SmmCommunication.Communicate"}) {
    const size_t k = counts.at(service);
    fwsim::BoardRun run(Desktop(), sim::CallFailurePlan{service, k, sim::PlausibleFailure(service)});
    EXPECT_TRUE(run.FailureInjected()) << service;
    const std::vector<sim::TracedCall> calls = Calls(run);
    size_t seen = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      ASSERT_LT(i, clean_calls.size()) << service;
      EXPECT_EQ(calls[i].service, clean_calls[i].service) << service << " call " << i;
      EXPECT_EQ(calls[i].arguments, clean_calls[i].arguments) << service << " call " << i;
      if (calls[i].service != service || ++seen < k) continue;
      EXPECT_TRUE(calls[i].injected) << service;
      EXPECT_EQ(calls[i].result, service == std::string("AllocatePool") ? "EFI_OUT_OF_RESOURCES" : "EFI_DEVICE_ERROR");
      break;
    }
    EXPECT_EQ(seen, k) << service;
  }
}

}  // namespace
