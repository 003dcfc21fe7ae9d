// fwsim --fault-sweep: the judgement of a faulted run against the clean one, the leak scan on a
// real run, and a sweep's points, outcomes and accepted outcomes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/board/board_file.h"
#include "sim/fwsim/fault_sweep.h"
#include "sim/fwsim/fault_sweep_judge.h"

namespace {

// A board that fails to load is recorded as a failure but does not stop the test here, because
// gtest's ASSERT macros need a function that returns void.
sim::BoardDescription Example(const char* name) {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard(name));
  EXPECT_TRUE(file.ok());
  return file.board;
}

// The baseline both sides of a comparison start from. Results are keyed by step number and label
// together, and every listed device is also in ever_listed and present, so a case that changes one
// of these alone creates exactly one disagreement.
fwsim::RunState Console() {
  fwsim::RunState state;
  state.results = {{{0, "DriverEntry #17"}, "EFI_SUCCESS"}, {{1, "connect_all #8"}, "EFI_SUCCESS"}};
  state.device_lists = {{"ConInDev", {"Kbd"}}, {"ConOutDev", {"Vga", "Uart"}}, {"ErrOutDev", {}}};
  state.ever_listed = state.device_lists;
  state.present = {"Kbd", "Vga", "Uart"};
  return state;
}

TEST(FaultSweepJudge, TellsWhatTheFaultedRunDidWrongFromWhatItSkipped) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the cases' lambdas captures anything.
    void (*change)(fwsim::RunState&);
    // Handed to Judge as its third argument: whether the call that failed was a release, which may
    // then account for one leaked block.
    bool release;
    // Differences that count against the faulted run; those in `expected` are only noted. Both
    // lists are compared whole, so the order of the messages matters too.
    std::vector<std::string> failures;
    std::vector<std::string> expected;
  };
  const Case kCases[] = {
      {"the same run", [](fwsim::RunState&) {}, false, {}, {}},
      {"a firmware rule broken",
       [](fwsim::RunState& s) { s.faults.push_back("FreePool of a pointer that is not live pool"); },
       false,
       {"firmware rule broken: FreePool of a pointer that is not live pool"},
       {}},
      {"a block leaked",
       [](fwsim::RunState& s) { s.leaked = {"pool 7 (24 bytes BootServicesData)"}; },
       false,
       {"leaked pool 7 (24 bytes BootServicesData)"},
       {}},
      {"the block a failed release kept",
       [](fwsim::RunState& s) { s.leaked = {"pool 7 (24 bytes BootServicesData)"}; },
       true,
       {},
       {"kept by the failed release: pool 7 (24 bytes BootServicesData)"}},
      {"a block more than a failed release keeps",
       [](fwsim::RunState& s) {
         // One failed release can explain one block. With two leaked neither is excused: both
         // become failures and nothing is noted as kept.
         s.leaked = {"pool 7 (24 bytes BootServicesData)", "pool 9 (8 bytes BootServicesData)"};
       },
       true,
       {"leaked pool 7 (24 bytes BootServicesData)", "leaked pool 9 (8 bytes BootServicesData)"},
       {}},
      {"a tag left",
       [](fwsim::RunState& s) { s.stray_tags = {"ConInTag on #14 (USB keyboard)"}; },
       false,
       {"tag left on a device the driver does not hold: ConInTag on #14 (USB keyboard)"},
       {}},
      {"a device dropped while present",
       [](fwsim::RunState& s) { s.device_lists["ConOutDev"] = {"Vga"}; },
       false,
       {"dropped from ConOutDev while still present: Uart"},
       {}},
      {"a device gone from its list with the device",
       [](fwsim::RunState& s) {
         // ever_listed still has Kbd under ConInDev, so it is the device's absence from `present`
         // that excuses the empty list.
         s.device_lists["ConInDev"] = {};
         s.present = {"Vga", "Uart"};
       },
       false,
       {},
       {}},
      {"a device never listed",
       [](fwsim::RunState& s) {
         // Uart is present and missing from the list, as in the dropped case above, but here
         // ever_listed lacks it as well. That turns the failure into a noted difference: the run
         // never took the device, rather than losing it.
         s.device_lists["ConOutDev"] = {"Vga"};
         s.ever_listed["ConOutDev"] = {"Vga"};
       },
       false,
       {},
       {"never in ConOutDev: Uart"}},
      {"a step that returned otherwise",
       [](fwsim::RunState& s) {
         s.results[{1, "connect_all #8"}] = "EFI_NOT_FOUND";
       },
       false,
       {},
       {"connect_all #8: EFI_NOT_FOUND (clean: EFI_SUCCESS)"}},
      {"a step that acted on other handles",
       [](fwsim::RunState& s) {
         // The label is part of the key, so #8 and #9 do not pair up as one changed result. Each
         // is reported on its own, the key only the faulted run has first, then the one only the
         // clean run has.
         s.results.erase({1, "connect_all #8"});
         s.results[{1, "connect_all #9"}] = "EFI_SUCCESS";
       },
       false,
       {},
       {"connect_all #9: EFI_SUCCESS (the clean run's step had none)", "connect_all #8: none (clean: EFI_SUCCESS)"}},
  };
  const fwsim::RunState clean = Console();
  for (const Case& c : kCases) {
    // Built anew for each case, so that no change carries over into the next.
    fwsim::RunState faulted = Console();
    c.change(faulted);
    fwsim::Judgement judgement = fwsim::Judge(clean, faulted, c.release);
    EXPECT_EQ(judgement.failures, c.failures) << c.what;
    EXPECT_EQ(judgement.expected, c.expected) << c.what;
  }
  // What the clean run shows already is no failure of the faulted run.
  fwsim::RunState broken = Console();
  // The same state is passed as both clean and faulted, so the broken rule and the stray tag
  // cancel out.
  broken.faults = {"CloseEvent of an event that is not open"};
  broken.stray_tags = {"ConInTag on #14"};
  EXPECT_TRUE(fwsim::Judge(broken, broken, false).failures.empty());
}

// The clean run leaves nothing unreached; a FreePool that fails keeps its block, which nothing
// points at any more: the scan finds exactly that one.
TEST(FaultSweepJudge, TheLeakScanFindsTheBlockAFailedFreePoolKept) {
  const sim::BoardDescription desktop = Example("desktop");
  fwsim::WatchedRun clean = fwsim::Watch(desktop, std::nullopt);
  EXPECT_TRUE(clean.state.leaked.empty());
  ASSERT_GT(clean.counts.at("FreePool"), 0U);
  // The first and the last release of the clean run; k counts from 1, so the count itself names
  // the last call. The assertion above keeps k from being 0, which would name no call.
  for (size_t k : {size_t{1}, clean.counts.at("FreePool")}) {
    fwsim::WatchedRun faulted = fwsim::Watch(desktop, sim::CallFailurePlan{"FreePool", k, EFI_DEVICE_ERROR});
    EXPECT_TRUE(faulted.injected);
    EXPECT_EQ(faulted.state.leaked.size(), 1U) << k;
    // The same two states are judged twice: only the release flag decides whether the one leaked
    // block is excused.
    EXPECT_TRUE(fwsim::Judge(clean.state, faulted.state, true).failures.empty()) << k;
    EXPECT_FALSE(fwsim::Judge(clean.state, faulted.state, false).failures.empty()) << k;
  }
}

// A point that fails, in a child process, and the same point accepted; an accepted point that
// survives fails the sweep.
TEST(FaultSweep, RunsEachPointAndWeighsItAgainstTheAcceptedOutcomes) {
  const sim::BoardDescription laptop = Example("laptop-usb-hotplug");
  const std::string service = "UninstallMultipleProtocolInterfaces";
  // With no status given, the points fail with EFI_DEVICE_ERROR, as checked below.
  fwsim::SweepOptions options{.status = std::nullopt, .only = service, .jobs = 2, .progress = false};
  fwsim::SweepResult swept = fwsim::FaultSweep("laptop-usb-hotplug.toml", laptop, options, {});
  // One point for each call the clean run makes to the service, so the front point is the failure
  // of call 1.
  ASSERT_EQ(swept.points.size(), swept.counts.at(service));
  const fwsim::PointOutcome& first = swept.points.front();
  EXPECT_EQ(first.point.status, EFI_DEVICE_ERROR);
  // The point failed by judgement, not because its child process crashed.
  EXPECT_TRUE(first.crash.empty());
  ASSERT_FALSE(first.failures.empty());
  // rfind from position 0 tests for a prefix; the handle number after the # is left open.
  EXPECT_EQ(first.failures.front().rfind("tag left on a device the driver does not hold: ConInTag on #", 0), 0U);
  EXPECT_TRUE(swept.Failed());

  // The entry names the board by its stem, and still matches when the sweep is given a path with a
  // directory.
  const std::vector<fwsim::AcceptedOutcome> accepted = {{"laptop-usb-hotplug", service, 1, "the firmware's doing"}};
  fwsim::SweepResult weighed = fwsim::FaultSweep("examples/laptop-usb-hotplug.toml", laptop, options, accepted);
  EXPECT_EQ(weighed.points.front().accepted, "the firmware's doing");
  // Only call 1 is accepted, so the sweep passes if that was its single point; with more points,
  // the others must still fail it.
  EXPECT_EQ(weighed.Failed(), swept.points.size() != 1);
  EXPECT_NE(fwsim::SweepTable(weighed).find("accepted: the firmware's doing"), std::string::npos);

  options.only = "LocateProtocol";
  fwsim::SweepResult stale = fwsim::FaultSweep("laptop-usb-hotplug.toml", laptop, options,
                                               {{"laptop-usb-hotplug", "LocateProtocol", 1, "no longer fails"}});
  EXPECT_EQ(stale.Survived(), stale.points.size());
  ASSERT_EQ(stale.stale.size(), 1U);
  // Every point survived, so the stale entry alone makes the sweep fail.
  EXPECT_TRUE(stale.Failed());
  // A service the run never calls is refused, rather than passing as a sweep without points.
  EXPECT_THROW(fwsim::FaultSweep("laptop-usb-hotplug.toml", laptop, {.only = "NoSuchService"}, {}),
               std::invalid_argument);
}

TEST(FaultSweep, ReadsAcceptedOutcomesAndRefusesIncompleteOnes) {
  const std::string file = ::testing::TempDir() + "accepted.toml";
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read, and each write replaces the last.
  auto write = [&](const std::string& text) { std::ofstream(file) << text; };
  write("[[accepted]]\nboard = \"desktop\"\nservice = \"AllocatePool\"\ncall = 3\nreason = \"mended by someone\"\n");
  std::vector<fwsim::AcceptedOutcome> read = fwsim::ReadAcceptedOutcomes(file);
  ASSERT_EQ(read.size(), 1U);
  EXPECT_EQ(read[0].board, "desktop");
  EXPECT_EQ(read[0].service, "AllocatePool");
  EXPECT_EQ(read[0].call, 3U);
  EXPECT_EQ(read[0].reason, "mended by someone");
  // In turn: no reason, a call number of 0 where calls count from 1, an unknown key, `accepted` as
  // a number instead of an array of tables, and a header that is not closed.
  for (const char* wrong : {
           "[[accepted]]\nboard = \"desktop\"\nservice = \"AllocatePool\"\ncall = 3\n",
           "[[accepted]]\nboard = \"desktop\"\nservice = \"AllocatePool\"\ncall = 0\nreason = \"r\"\n",
           "[[accepted]]\nboard = \"desktop\"\nservice = \"AllocatePool\"\ncall = 3\nreason = \"r\"\nstatus = 1\n",
           "accepted = 1\n",
           "[[accepted]\n",
       }) {
    write(wrong);
    EXPECT_THROW(fwsim::ReadAcceptedOutcomes(file), std::invalid_argument) << wrong;
  }
  EXPECT_EQ(fwsim::BoardStem("examples/two-skus.toml"), "two-skus");
}

}  // namespace
