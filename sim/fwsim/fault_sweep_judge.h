// What a run of the sweep left that the judgement of a faulted run needs, and the judgement:
// a faulted run against the clean run of the same board.
//
// Leaks are found by reachability, conservatively (a leak reported is one for certain, as far
// as the simulator can see): a live pool block or page range, in boot services memory or SMRAM,
// allocated from the driver's entry on, is still pointed at when any byte offset of something
// that survives the run holds an address inside it. What survives: the driver's state section
// while its image is loaded, every interface on a handle (both databases), every configuration
// table (both tables), the notify contexts of the open events, the system table, the values
// the PCD protocol was set to, and, in turn, every block reached. What is not reached is leaked.
// A model's own C++ state is not scanned, so a block only a model holds would read as leaked:
// the models hold none of the driver's blocks, and the clean run, which leaks nothing, shows it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/fwsim/board_run.h"

namespace fwsim {

// ConInDev, ConOutDev and ErrOutDev: the instances of each, as text.
using DeviceLists = std::map<std::string, std::vector<std::string>>;

struct RunState {
  // What each step returned for each handle: by the step's place and "connect_all #8", the status.
  std::map<std::pair<size_t, std::string>, std::string> results;
  std::vector<std::string> faults;      // the firmware rules broken
  std::vector<std::string> leaked;      // blocks nothing reaches, as MemoryManager names them
  DeviceLists device_lists;             // at the end
  DeviceLists ever_listed;              // at the end of any step
  std::vector<std::string> present;     // the device paths of the handles there at the end
  std::vector<std::string> stray_tags;  // "ConInTag on #14 (USB keyboard)": the driver holds no text protocol
};

// A run of the board, failing the call `failure` names when given, and what it left.
struct WatchedRun {
  RunState state;
  sim::CallCounts counts;  // the driver's calls to each member that can fail
  bool injected = false;   // whether the failure came
};
WatchedRun Watch(const sim::BoardDescription& board, std::optional<sim::CallFailurePlan> failure);

struct Judgement {
  std::vector<std::string> failures;
  std::vector<std::string> expected;
};

// Failures, each that the clean run does not show: a firmware rule broken, a leak, a tag left,
// or a device dropped from a device list it was in at the end of a step while it is still
// present. A failed
// release (FreePool, FreePages, SmmFreePool) keeps its block by the firmware's doing, not the
// driver's: one block more than the clean run's is expected of it.
// Expected: another status of a step, and a device the clean run lists that this run never
// listed (it did not become a console, or its list was not written): a feature skipped.
Judgement Judge(const RunState& clean, const RunState& faulted, bool failed_release);

// Whether a service releases memory.
bool IsRelease(const std::string& service);

}  // namespace fwsim
