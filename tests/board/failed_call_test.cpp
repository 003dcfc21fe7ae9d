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
// `calls` receives the failed run's counts of calls and, when given, `clean_calls` the clean run's.
Json FailedReport(const FailedCall& c, const std::string& made_at, sim::CallCounts* calls = nullptr,
                  sim::CallCounts* clean_calls = nullptr) {
  {
    fwsim::BoardRun clean(Example(c.board));
    EXPECT_EQ(KthCall(clean, c.service, c.k), made_at) << "the call the case means";
    if (clean_calls != nullptr) *clean_calls = clean.FailableCalls();
  }
  fwsim::BoardRun run(Example(c.board), sim::CallFailurePlan{c.service, c.k, c.status});
  EXPECT_TRUE(run.FailureInjected());
  if (calls != nullptr) *calls = run.FailableCalls();
  return SoundReport(run);
}

// Runs the board of the cases with each case's call failed, all of them meeting the call at
// `made_at`, and gives `check` each run's report with the clean run's.
template <size_t N, class Check>
void CheckEachFailed(const FailedCall (&cases)[N], const std::string& made_at, Check check) {
  const Json clean = CleanReport(cases[0].board);
  for (const FailedCall& c : cases) {
    SCOPED_TRACE(Name(c));
    check(FailedReport(c, made_at), clean);
  }
}

// A USB keyboard pulled out: Stop tests for the tag before it takes it off. A test that fails for
// another reason than the tag being absent still takes it off, so the handle goes with the device.
TEST(FailedCall, ATagTestThatFailsDuringRemovalStillTakesTheTagOff) {
  const FailedCall kCases[] = {
      {"laptop-usb-hotplug", "OpenProtocol", 70},
      {"laptop-usb-hotplug", "OpenProtocol", 70, EFI_ACCESS_DENIED},
  };
  CheckEachFailed(kCases, "remove: #17", [](const Json& report, const Json& clean) {
    EXPECT_EQ(report["console_devices"], clean["console_devices"]);
    EXPECT_EQ(TaggedHandles(report), TaggedHandles(clean));
    EXPECT_EQ(report["handles"].size(), clean["handles"].size());
  });
}

// A driver loaded inside SMM asks where it runs at its first start-up step that needs to know, and
// every later step keeps that answer: none counts itself outside for an answer that failed, and
// boot-services state never joins the SMRAM state.
TEST(FailedCall, WhereTheDriverRunsIsDecidedAtTheFirstAnswer) {
  Json clean_report;
  {
    fwsim::BoardRun clean(Example("smm-server"));
    EXPECT_EQ(clean.FailableCalls().at("SmmBase2.InSmm"), 1u);
    clean_report = SoundReport(clean);
  }
  // The questions steps 6, 12 and 15 asked again.
  const FailedCall kLaterQuestions[] = {
      {"smm-server", "SmmBase2.InSmm", 2}, {"smm-server", "SmmBase2.InSmm", 4}, {"smm-server", "SmmBase2.InSmm", 5}};
  for (const FailedCall& c : kLaterQuestions) {
    SCOPED_TRACE(Name(c));
    fwsim::BoardRun run(Example(c.board), sim::CallFailurePlan{c.service, c.k, c.status});
    EXPECT_FALSE(run.FailureInjected());
    Json report = SoundReport(run);
    for (const char* part : {"shared_interfaces", "boot_script", "handles"})
      EXPECT_EQ(report[part], clean_report[part]);
  }

  // A first answer that fails leaves the preset, outside SMM, and every step runs outside.
  const FailedCall first = {"smm-server", "SmmBase2.InSmm", 1};
  SCOPED_TRACE(Name(first));
  Json report = FailedReport(first, "DriverEntry, start-up step 5: …");
  for (const Json& shared : report["shared_interfaces"])
    EXPECT_EQ(shared["database"], Json("boot_services")) << shared["interface"];
  const Json& records = report["boot_script"]["records"];
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["created_by"], Json("driver")) << "the DXE-side record";
  EXPECT_EQ(records[1]["published"], Json(false)) << "the SMM-side record";
}

// The shared state record another module created is looked up by boot services. Only a lookup
// that finds none leaves the record to this driver; one that fails otherwise creates nothing, and
// the start-up ends there as for a record that cannot be had, with the bindings still installed.
TEST(FailedCall, ASharedStateLookupThatFailsCreatesNoSecondRecord) {
  const FailedCall kCases[] = {
      {"smm-server", "LocateProtocol", 5},
      {"smm-server", "LocateProtocol", 5, EFI_OUT_OF_RESOURCES},
  };
  CheckEachFailed(kCases, "DriverEntry, start-up step 16: SharedState", [](const Json& report, const Json& clean) {
    EXPECT_EQ(report["shared_interfaces"], clean["shared_interfaces"]);
    EXPECT_EQ(report["strings"]["registered"], Json(false)) << "the start-up went on past the record";
    EXPECT_EQ(report["run"][0]["results"], clean["run"][0]["results"]) << "DriverEntry";
    EXPECT_EQ(report["console_devices"], clean["console_devices"]);
  });
}

// The shared list is looked up the same way, and only a list that is absent is this driver's to
// make: a lookup that fails otherwise makes none, and the start-up goes on without one.
TEST(FailedCall, ASharedListLookupThatFailsMakesNoList) {
  const FailedCall kCases[] = {
      {"desktop", "LocateProtocol", 10},
      {"desktop", "LocateProtocol", 10, EFI_OUT_OF_RESOURCES},
  };
  CheckEachFailed(kCases, "DriverEntry, start-up step 15: SharedList", [](const Json& report, const Json& clean) {
    ASSERT_EQ(clean["shared_interfaces"].size(), 2u);
    EXPECT_EQ(clean["shared_interfaces"][0]["interface"], Json("SharedList"));
    EXPECT_TRUE(report["shared_interfaces"][0]["handle"].is_null()) << "no list";
    EXPECT_EQ(report["shared_interfaces"][1]["bytes"], clean["shared_interfaces"][1]["bytes"]) << "the state record";
    EXPECT_EQ(report["strings"]["registered"], Json(true)) << "the start-up goes on";
  });
}

// At ready-to-lock the table and its address are saved into lock boxes with the attribute that
// lets the resume path restore them in place, through the communication protocol outside SMM and
// SmiManage inside it. The record in use counts as locked only once all four requests succeeded,
// so the board's second ready-to-lock signal makes up for a request that failed at the first.
// Inside SMM that record is already the driver's SMRAM copy by then.
TEST(FailedCall, ALockBoxRequestThatFailsAtReadyToLockIsMadeAgainAtTheNextSignal) {
  struct Case {
    FailedCall call;
    const char* made_at;
    const char* locked_side;  // of the record the driver uses at the second signal
  };
  // Outside SMM the trace shows none of Communicate's arguments; SmiManage's first is the handler.
  const Case kCases[] = {
      {{"s3-resume", "SmmCommunication.Communicate", 1}, "ready_to_lock: …", "DXE"},  // the table
      {{"s3-resume", "SmmCommunication.Communicate", 2}, "ready_to_lock: …", "DXE"},  // its attributes
      {{"s3-resume", "SmmCommunication.Communicate", 3}, "ready_to_lock: …", "DXE"},  // the address
      {{"s3-resume", "SmmCommunication.Communicate", 4}, "ready_to_lock: …", "DXE"},  // its attributes
      {{"s3-resume-smm", "Smst.SmiManage", 1}, "ready_to_lock: LockBoxCommunication", "SMM"},
      {{"s3-resume-smm", "Smst.SmiManage", 2}, "ready_to_lock: LockBoxCommunication", "SMM"},
      {{"s3-resume-smm", "Smst.SmiManage", 3}, "ready_to_lock: LockBoxCommunication", "SMM"},
      {{"s3-resume-smm", "Smst.SmiManage", 4}, "ready_to_lock: LockBoxCommunication", "SMM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Name(c.call));
    const Json boot_script = FailedReport(c.call, c.made_at)["boot_script"];
    EXPECT_EQ(boot_script["lock_boxes"], CleanReport(c.call.board)["boot_script"]["lock_boxes"]);
    for (const Json& record : boot_script["records"])
      if (record["side"] == c.locked_side) EXPECT_EQ(record["locked"], Json(1)) << c.locked_side;
  }
}

// When the runtime phase begins inside SMM, the table is restored from its lock box before the
// boot-time script is saved from it. A restore that fails leaves the table as anything may have
// written it since: it is not saved as the script to resume with, nor is the record that would
// name it, and the record does not count the runtime phase as handled.
TEST(FailedCall, ATableThatCannotBeRestoredIsNotSavedAsTheBootTimeScript) {
  const FailedCall c = {"s3-resume-smm", "Smst.SmiManage", 5};
  SCOPED_TRACE(Name(c));
  Json boot_script = FailedReport(c, "exit_boot_services: LockBoxCommunication")["boot_script"];
  std::vector<std::string> lock_boxes;
  for (const Json& lock_box : boot_script["lock_boxes"]) lock_boxes.push_back(lock_box["guid"]);
  EXPECT_EQ(lock_boxes, (std::vector<std::string>{"BootScriptTableLockBox", "BootScriptTableAddressLockBox"}));
  const Json& smm_record = boot_script["records"][1];
  EXPECT_EQ(smm_record["runtime_phase"], Json(0));
}

// A protocol notification whose event cannot be created: nothing is registered or signalled with
// the event the driver does not have, which would be a caller's mistake the firmware reports.
TEST(FailedCall, ANotificationWithoutAnEventRegistersAndSignalsNothing) {
  struct Case {
    FailedCall call;
    const char* made_at;
  };
  const Case kCases[] = {
      {{"desktop", "CreateEvent", 1, EFI_OUT_OF_RESOURCES}, "DriverEntry, start-up step 12: 0x200"},  // ready-to-lock
      {{"desktop", "CreateEvent", 2, EFI_OUT_OF_RESOURCES}, "DriverEntry, start-up step 19: 0x200"},  // the watched one
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Name(c.call));
    sim::CallCounts calls;
    sim::CallCounts clean_calls;
    FailedReport(c.call, c.made_at, &calls, &clean_calls);
    for (const char* service : {"RegisterProtocolNotify", "SignalEvent"})
      EXPECT_EQ(calls[service], clean_calls[service] - 1) << service;
  }
}

}  // namespace

// Inside SMM, the system table that step 6 could not get is the only way to the lock box
// service: the boot-services communication protocol is not SMM's to call, so the requests fail
// and the table stays unlocked rather than being sent through it from SMM.
TEST(FailedCall, WithoutItsSystemTableTheSmmDriverSendsNoLockBoxRequestThroughBootServices) {
  const FailedCall c = {"s3-resume-smm", "SmmBase2.GetSmstLocation", 1};
  SCOPED_TRACE(Name(c));
  const Json boot_script = FailedReport(c, "DriverEntry, start-up step 6: …")["boot_script"];
  EXPECT_TRUE(boot_script["lock_boxes"].empty()) << boot_script["lock_boxes"].dump(2);
}
