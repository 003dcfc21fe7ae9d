// The driver on an example board when one of its firmware calls fails (sim/core/call_failure.h).
// Each case names the board, the service and k: the driver's k-th call to that service fails.
// Where the case is about a particular call, the clean run shows that its k-th call is that one,
// so that a case whose k no longer meets its call fails instead of testing another.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/board_file.h"
#include "sim/core/call_failure.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"
#include "sim/text/status_text.h"

namespace {

using Json = nlohmann::ordered_json;

struct FailedCall {
  const char* board;    // examples/<board>.toml
  const char* service;  // as the call trace names it
  size_t k;
  EFI_STATUS status = EFI_DEVICE_ERROR;
};

std::string Name(const FailedCall& c) {
  return std::string(c.board) + ": " + c.service + " #" + std::to_string(c.k) + " fails with " +
         sim::StatusName(c.status);
}

sim::BoardDescription Example(const char* name) {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard(name));
  EXPECT_TRUE(file.ok()) << name;
  return file.board;
}

// The group ("DriverEntry, start-up step 16", "remove") and the first argument of the run's k-th
// call to the service, or nullopt when it makes fewer.
std::optional<std::string> KthCall(const fwsim::BoardRun& run, const std::string& service, size_t k) {
  size_t seen = 0;
  for (const sim::TraceGroup& group : run.Trace())
    for (const sim::TracedCall& call : group.calls)
      if (call.service == service && ++seen == k)
        return group.label + ": " + (call.arguments.empty() ? "" : call.arguments.front());
  return std::nullopt;
}

// Every handle that carries a tag, as "#17 NULL: ConInTag": a handle whose device is gone but
// that a tag keeps alive has no path.
std::vector<std::string> TaggedHandles(const Json& report) {
  std::vector<std::string> tagged;
  for (const Json& handle : report["handles"]) {
    std::string text = handle["handle"].get<std::string>() + " " +
                       (handle["path"].is_null() ? "NULL" : handle["path"].get<std::string>()) + ":";
    bool tags = false;
    for (const Json& protocol : handle["protocols"])
      if (protocol["tag"] == true) text += " " + protocol["protocol"].get<std::string>(), tags = true;
    if (tags) tagged.push_back(text);
  }
  return tagged;
}

// A report of a run that broke no firmware rule and left no pool behind.
Json SoundReport(const fwsim::BoardRun& run) {
  Json report = fwsim::Report(run, {});
  EXPECT_FALSE(fwsim::RunFailed(report)) << report["faults"].dump(2) << "\n" << report["pool"].dump(2);
  return report;
}

Json CleanReport(const char* board) { return SoundReport(fwsim::BoardRun(Example(board))); }

// The report of the board's run with the call failed, once the clean run has shown that its k-th
// call is the one meant (`made_at`: its group and first argument).
Json FailedReport(const FailedCall& c, const std::string& made_at) {
  {
    fwsim::BoardRun clean(Example(c.board));
    EXPECT_EQ(KthCall(clean, c.service, c.k), made_at) << "the call the case means";
  }
  fwsim::BoardRun run(Example(c.board), sim::CallFailurePlan{c.service, c.k, c.status});
  EXPECT_TRUE(run.FailureInjected());
  return SoundReport(run);
}

// A USB keyboard pulled out: Stop tests for the tag before it takes it off. A test that fails for
// another reason than the tag being absent still takes it off, so the handle goes with the device.
TEST(FailedCall, ATagTestThatFailsDuringRemovalStillTakesTheTagOff) {
  const FailedCall kCases[] = {
      {"laptop-usb-hotplug", "OpenProtocol", 70},
      {"laptop-usb-hotplug", "OpenProtocol", 70, EFI_ACCESS_DENIED},
  };
  const Json clean = CleanReport("laptop-usb-hotplug");
  for (const FailedCall& c : kCases) {
    SCOPED_TRACE(Name(c));
    Json report = FailedReport(c, "remove: #17");
    EXPECT_EQ(report["console_devices"], clean["console_devices"]);
    EXPECT_EQ(TaggedHandles(report), TaggedHandles(clean));
    EXPECT_EQ(report["handles"].size(), clean["handles"].size());
  }
}

}  // namespace
