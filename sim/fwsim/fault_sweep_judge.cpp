/*
 * Runs a board with or without an injected failure, boils what is left down to comparable text,
 * and judges a faulted run against the clean one. Watch drives the run and gathers the device
 * lists as it goes; StateOf then reads faults, leaks, tags and step results while the run is still
 * alive. Leaks come from a search that starts at surviving roots and follows anything in memory
 * that looks like an address. Judge works on the finished states alone and sorts the differences
 * into failures and expected effects.
 */
#include "sim/fwsim/fault_sweep_judge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/protocols/device_path.h"
#include "shared_values.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/memory_manager.h"
#include "sim/pi/pcd_database.h"
#include "sim/pi/smm.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "sim/text/status_text.h"
#include "sim/text/utf8.h"

namespace fwsim {

namespace {

// Far beyond any path a board gives a device.
constexpr size_t kMostPathBytes = 4096;

// A stretch of memory to scan for addresses. It owns nothing, so the memory must stay readable
// until Holds has gone through it.
struct Range {
  uintptr_t begin;
  size_t bytes;
};

// The blocks of the driver's time, and which of them something that survives the run reaches.
class Reachability {
 public:
  // Sorting by start address is what lets Mark use a binary search. `reached_` runs parallel to
  // the sorted order, so the candidates must not be reordered or added to afterwards.
  explicit Reachability(std::vector<sim::LiveMemory> candidates) : candidates_(std::move(candidates)) {
    std::sort(candidates_.begin(), candidates_.end(),
              [](const sim::LiveMemory& a, const sim::LiveMemory& b) { return a.begin < b.begin; });
    reached_.assign(candidates_.size(), false);
  }

  void Points(const void* pointer) { Mark(reinterpret_cast<uintptr_t>(pointer)); }
  // Every address held at any byte offset of the range: packed records align nothing.
  void Holds(Range range) {
    // A range shorter than one address can hold none.
    if (range.bytes < sizeof(uint64_t)) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(range.begin);
    // A 10-byte range is read at offsets 0, 1 and 2, the last offset at which 8 bytes still fit.
    // The copy through memcpy is needed because most of these offsets are not aligned for a 64-bit
    // load.
    for (size_t at = 0; at + sizeof(uint64_t) <= range.bytes; ++at) {
      uint64_t value = 0;
      std::memcpy(&value, bytes + at, sizeof value);
      Mark(value);
    }
  }
  // Scans what was reached, and what that reaches, until nothing new is.
  std::vector<std::string> Unreached() {
    // Mark may add to the list while a range is being scanned, so the range is copied out and
    // removed first. A block is queued at most once, which ends the loop even when blocks point at
    // each other in a ring.
    while (!pending_.empty()) {
      Range range = pending_.back();
      pending_.pop_back();
      Holds(range);
    }
    std::vector<std::string> texts;
    for (size_t i = 0; i < candidates_.size(); ++i)
      if (!reached_[i]) texts.push_back(candidates_[i].text);
    return texts;
  }

 private:
  void Mark(uint64_t address) {
    // Finds the first block that starts beyond the address; the one before it is the only block
    // that can contain it, given that blocks do not overlap. With blocks at 0x1000 (0x20 bytes)
    // and 0x2000, address 0x101F marks the first, while 0x1020 lies past its end and marks none.
    auto after = std::upper_bound(candidates_.begin(), candidates_.end(), address,
                                  [](uint64_t at, const sim::LiveMemory& block) { return at < block.begin; });
    if (after == candidates_.begin()) return;
    const sim::LiveMemory& block = *(after - 1);
    const size_t index = static_cast<size_t>(after - 1 - candidates_.begin());
    // A block of zero bytes counts as one byte long, so that a pointer to its start still reaches
    // it.
    if (reached_[index] || address >= block.begin + std::max<size_t>(block.bytes, 1)) return;
    reached_[index] = true;
    pending_.push_back({block.begin, block.bytes});
  }

  std::vector<sim::LiveMemory> candidates_;
  std::vector<bool> reached_;
  std::vector<Range> pending_;
};

// Keeps the blocks numbered from `first_number` on. Blocks that were there before the driver's
// entry are not the driver's to free and would otherwise read as its leaks.
void From(std::vector<sim::LiveMemory> live, size_t first_number, std::vector<sim::LiveMemory>& into) {
  for (sim::LiveMemory& block : live)
    if (block.number >= first_number) into.push_back(std::move(block));
}

// Marks the block an interface lies in. What the interface itself points at is followed later,
// when Unreached scans that block.
void InterfacesOf(const sim::HandleDatabase& database, Reachability& reach) {
  for (EFI_HANDLE handle : database.Handles())
    if (const std::vector<sim::ProtocolRecord>* protocols = database.Protocols(handle))
      for (const sim::ProtocolRecord& record : *protocols) reach.Points(record.interface);
}

std::vector<std::string> Leaked(BoardRun& run) {
  sim::Firmware& firmware = run.Firmware();
  sim::Smm* smm = run.Board().Platform().SmmModel();
  std::vector<sim::LiveMemory> candidates;
  From(firmware.Memory().Live(), run.FirstMemoryNumberAtEntry(), candidates);
  // Both kinds of memory go into one search, since a block in one may be kept alive by a pointer
  // held in the other.
  if (smm != nullptr) From(smm->Smram().Live(), run.FirstSmramNumberAtEntry(), candidates);
  Reachability reach(std::move(candidates));
  // The state section counts as a root while the driver's image handle exists. Once the image is
  // gone its variables keep nothing alive, so a block that was known only to them is a leak.
  if (firmware.DriverImageHandle() != nullptr)
    reach.Holds({reinterpret_cast<uintptr_t>(run.Image().state_begin),
                 static_cast<size_t>(run.Image().state_end - run.Image().state_begin)});
  InterfacesOf(firmware.Database(), reach);
  for (const EFI_CONFIGURATION_TABLE& table : firmware.ConfigurationTables()) reach.Points(table.VendorTable);
  for (const sim::EventSystem::OpenEvent& event : firmware.Events().OpenEvents()) reach.Points(event.context);
  reach.Holds({reinterpret_cast<uintptr_t>(firmware.SystemTable()), sizeof(EFI_SYSTEM_TABLE)});
  // A value set through the PCD protocol may carry an address among its bytes, so the bytes
  // themselves are scanned instead of being taken as one pointer.
  if (const sim::PcdDatabase* pcd = run.Board().Platform().Pcd())
    for (const sim::PcdDatabase::Write& write : pcd->Writes())
      reach.Holds({reinterpret_cast<uintptr_t>(write.value.data()), write.value.size()});
  if (smm != nullptr) {
    InterfacesOf(smm->Database(), reach);
    const EFI_SMM_SYSTEM_TABLE2* smst = smm->Table();
    for (UINTN i = 0; i < smst->NumberOfTableEntries; ++i) reach.Points(smst->SmmConfigurationTable[i].VendorTable);
  }
  return reach.Unreached();
}

bool DriverHolds(const BoardRun& run, EFI_HANDLE handle, const EFI_GUID& protocol) {
  // The attribute is tested as a bit because an open may combine BY_DRIVER with others, such as
  // EXCLUSIVE.
  for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : run.Firmware().OpenInfo(handle, protocol))
    if ((open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0 && run.IsDriverAgent(open.AgentHandle)) return true;
  return false;
}

// Fills in the device paths still present and the tags left without a matching open. Both lists
// are text, so they can be compared between runs in which handles lie at different addresses.
void DevicesOf(const BoardRun& run, RunState& state) {
  const sim::Firmware& firmware = run.Firmware();
  struct Tag {
    const EFI_GUID& tag;
    const EFI_GUID& text;
  };
  // Pairs a tag with the text protocol the driver must hold open on the same handle. The error
  // output tag goes with the text output protocol, as the console output tag does.
  static constexpr Tag kTags[] = {
      {shared_values::ConInTagGuid, shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID},
      {shared_values::ConOutTagGuid, shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID},
      {shared_values::ErrOutTagGuid, shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID},
  };
  for (EFI_HANDLE handle : firmware.Handles()) {
    if (const auto* path = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
            firmware.InterfaceOn(handle, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID)))
      state.present.push_back(sim::DevicePathToText(path, kMostPathBytes));
    for (const Tag& tag : kTags)
      if (firmware.HasProtocol(handle, tag.tag) && !DriverHolds(run, handle, tag.text)) {
        std::string name = run.Board().DeviceName(handle);
        state.stray_tags.push_back(sim::GuidName(tag.tag) + " on " + firmware.HandleName(handle) +
                                   (name.empty() ? "" : " (" + name + ")"));
      }
  }
}

DeviceLists DeviceListsOf(const sim::Firmware& firmware) {
  DeviceLists lists;
  for (const char16_t* list : {u"ConInDev", u"ConOutDev", u"ErrOutDev"}) {
    // Indexing creates the entry even when the variable does not exist, so the map always has the
    // three names. Lookups by at() in Dropped rely on that.
    std::vector<std::string>& instances = lists[sim::Utf8(std::u16string_view(list))];
    if (std::optional<sim::Variable> variable = firmware.GetVariable(list, shared_values::EFI_GLOBAL_VARIABLE))
      instances = sim::DevicePathInstanceTexts(variable->data);
  }
  return lists;
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// What `faulted` holds beyond `clean`, as multisets.
std::vector<std::string> Beyond(std::vector<std::string> faulted, std::vector<std::string> clean) {
  // set_difference needs both sides sorted and matches duplicates one for one: {a, a, b} beyond
  // {a} is {a, b}. A fault that occurs once in the clean run and twice in the faulted one is thus
  // still reported once.
  std::sort(faulted.begin(), faulted.end());
  std::sort(clean.begin(), clean.end());
  std::vector<std::string> more;
  std::set_difference(faulted.begin(), faulted.end(), clean.begin(), clean.end(), std::back_inserter(more));
  return more;
}

// "ConInDev while still present: PciRoot(0x0)/...": what a list lost of the devices it held at the
// end of a step, though they are still there.
std::vector<std::string> Dropped(const RunState& state) {
  std::vector<std::string> dropped;
  for (const auto& [list, instances] : state.ever_listed)
    for (const std::string& instance : instances)
      if (!Holds(state.device_lists.at(list), instance) && Holds(state.present, instance))
        dropped.push_back(list + " while still present: " + instance);
  return dropped;
}

// What the run left.
RunState StateOf(BoardRun& run) {
  RunState state;
  // The step's place is part of the key, so two steps with the same action stay apart. Within one
  // step, a later result for the same handle replaces the earlier one.
  for (size_t place = 0; place < run.Steps().size(); ++place) {
    const sim::RunStep& step = run.Steps()[place];
    for (const sim::EventResult& result : step.results)
      state.results[{place, step.action + (result.handle.empty() ? "" : " " + result.handle)}] =
          sim::StatusName(result.status);
  }
  state.faults = run.Firmware().Faults();
  state.leaked = Leaked(run);
  DevicesOf(run, state);
  state.device_lists = DeviceListsOf(run.Firmware());
  return state;
}

}  // namespace

// Matching by ending takes in the SMM services too: "SmmFreePool" ends with "FreePool".
bool IsRelease(const std::string& service) { return service.ends_with("FreePool") || service.ends_with("FreePages"); }

WatchedRun Watch(const sim::BoardDescription& board, std::optional<sim::CallFailurePlan> failure) {
  // Declared before the run because the callback handed to it holds a reference to this map.
  DeviceLists ever;
  BoardRun run(board, std::move(failure), [&ever](const sim::Firmware& firmware) {
    for (auto& [list, instances] : DeviceListsOf(firmware)) {
      std::vector<std::string>& seen = ever[list];
      for (std::string& instance : instances)
        if (!Holds(seen, instance)) seen.push_back(std::move(instance));
    }
  });
  WatchedRun watched{StateOf(run), run.FailableCalls(), run.FailureInjected()};
  watched.state.ever_listed = std::move(ever);
  return watched;
}

Judgement Judge(const RunState& clean, const RunState& faulted, bool failed_release) {
  Judgement judgement;
  // Faults the clean run shows as well are taken out here, so a point answers only for what its
  // failed call brought about.
  for (const std::string& fault : Beyond(faulted.faults, clean.faults))
    judgement.failures.push_back("firmware rule broken: " + fault);
  // Blocks are numbered anew once the runs part, so the leaks are told by count.
  if (faulted.leaked.size() > clean.leaked.size() + (failed_release ? 1 : 0))
    for (const std::string& block : faulted.leaked) judgement.failures.push_back("leaked " + block);
  for (const std::string& tag : Beyond(faulted.stray_tags, clean.stray_tags))
    judgement.failures.push_back("tag left on a device the driver does not hold: " + tag);
  // With a clean run that leaks nothing, one block left after a failed release is expected. Two
  // blocks are over the allowance, and both are then listed as failures above.
  if (failed_release && faulted.leaked.size() == clean.leaked.size() + 1)
    judgement.expected.push_back("kept by the failed release: " + faulted.leaked.back());
  // Something the clean run drops too cancels out, as the dropped texts name the list and the
  // device but no step.
  for (const std::string& dropped : Beyond(Dropped(faulted), Dropped(clean)))
    judgement.failures.push_back("dropped from " + dropped);
  // Compares the clean run's final lists with all that the faulted run ever listed. A device that
  // was listed and later lost is therefore left to the check above, and does not turn up here as
  // merely never listed.
  for (const auto& [list, instances] : clean.device_lists)
    for (const std::string& instance : instances)
      if (!Holds(faulted.ever_listed.at(list), instance) && Holds(faulted.present, instance))
        judgement.expected.push_back("never in " + list + ": " + instance);
  // Two passes are needed, since either run may have steps the other lacks. This one reports
  // changed and additional results, such as "connect_all #8: EFI_DEVICE_ERROR (clean:
  // EFI_SUCCESS)"; the next reports those that are missing.
  for (const auto& [step, status] : faulted.results) {
    auto was = clean.results.find(step);
    if (was == clean.results.end())
      judgement.expected.push_back(step.second + ": " + status + " (the clean run's step had none)");
    else if (was->second != status)
      judgement.expected.push_back(step.second + ": " + status + " (clean: " + was->second + ")");
  }
  for (const auto& [step, status] : clean.results)
    if (faulted.results.count(step) == 0) judgement.expected.push_back(step.second + ": none (clean: " + status + ")");
  return judgement;
}

}  // namespace fwsim
