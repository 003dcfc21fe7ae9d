#include "sim/fwsim/board_run.h"

#include <stdexcept>

#include "console/startup.h"
#include "lib/lookup_watch.h"
#include "platform/protocols/component_name.h"
#include "shared_values.h"
#include "sim/boot/image_leftovers.h"
#include "sim/boot/memory_manager.h"
#include "sim/core/driver_fault.h"
#include "sim/pi/smm.h"
#include "sim/text/guid_text.h"
#include "sim/text/utf8.h"
#include "tools/flashmap/guid.h"

namespace fwsim {

namespace {

std::string NameThroughComponentName2(sim::Firmware& firmware) {
  auto* name2 = static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(
      firmware.InterfaceOn(firmware.DriverImageHandle(), shared_values::EFI_COMPONENT_NAME2_PROTOCOL_GUID));
  CHAR16* name = nullptr;
  if (name2 == nullptr || EFI_ERROR(name2->GetDriverName(name2, "en", &name))) return "";
  return sim::Utf8(name);
}

// The entry being timed while the driver's entry point runs; the watches have no context of their own.
sim::EntryTiming* timed_entry = nullptr;

// Watches the start-up for as long as it lives, even when the entry point's run throws.
class StartupWatch {
 public:
  explicit StartupWatch(sim::EntryTiming& entry);
  ~StartupWatch();
  StartupWatch(const StartupWatch&) = delete;
  StartupWatch& operator=(const StartupWatch&) = delete;
};

uint64_t Now() { return sim::Firmware::Current().Hardware().NowNanoseconds(); }

// A step by its function's own name ("SharedListStartup"), so that the report names what the
// driver's table runs, in the table's order, whatever that order becomes.
std::string StepFunctionName(pcm::SequenceStep run) {
  std::string name = sim::FunctionAt(reinterpret_cast<uint64_t>(run));
  const size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

// Calls the driver's start-up makes are told apart by the step that made them, and timed by it.
void StartupStepBegins(UINTN number, pcm::SequenceStep run) {
  if (timed_entry != nullptr) {
    timed_entry->step_began_ns.push_back(Now());
    timed_entry->step_names.push_back(StepFunctionName(run));
  }
  if (sim::CallTrace* trace = sim::CallTrace::Active())
    trace->BeginGroup("DriverEntry, start-up step " + std::to_string(number));
}

// What DriverEntry calls once its start-up has ended: the registration of its bindings.
void StartupEnds() {
  if (timed_entry != nullptr) timed_entry->startup_ended_ns = Now();
  if (sim::CallTrace* trace = sim::CallTrace::Active()) trace->BeginGroup("DriverEntry, after the start-up");
}

void LookupMade(pcm::LookupKind kind, const EFI_GUID& guid, UINTN instance, EFI_STATUS status) {
  sim::CallTrace* trace = sim::CallTrace::Active();
  if (trace == nullptr) return;
  std::string name = sim::GuidName(guid);
  switch (kind) {
    case pcm::LookupKind::ConfigurationTable: return trace->Lookup(sim::kConfigurationTableLookup, {name}, status);
    case pcm::LookupKind::Hob: return trace->Lookup(sim::kHobLookup, {name}, status);
    case pcm::LookupKind::FlashRegion: {
      // By the type name a flashmap layout gives it, where it has one.
      std::string type = flashmap::RegionTypeName(*flashmap::ParseGuid(sim::GuidText(guid)));
      return trace->Lookup(sim::kFlashRegionLookup,
                           {type.empty() ? name : type, "instance " + std::to_string(instance)}, status);
    }
  }
}

StartupWatch::StartupWatch(sim::EntryTiming& entry) {
  timed_entry = &entry;
  pcm::StartupStepWatch = StartupStepBegins;
  pcm::StartupEndWatch = StartupEnds;
}

StartupWatch::~StartupWatch() {
  pcm::StartupStepWatch = nullptr;
  pcm::StartupEndWatch = nullptr;
  timed_entry = nullptr;
}

}  // namespace

template <class Step>
void BoardRun::Record(std::string action, const sim::ScriptEvent* event, Step step) {
  sim::RunStep& recorded = steps_.emplace_back();
  recorded.action = std::move(action);
  recorded.event = event;
  // Modules may have arrived since the last step: their members join the trace.
  trace_->WrapModules();
  trace_->BeginGroup(recorded.action);
  recorded.first_effect = firmware_.Effects().Entries().size();
  recorded.began_ns = firmware_.Hardware().NowNanoseconds();
  fault_ = sim::RunCatchingFaults(image_, [&] { recorded.results = step(); });
  recorded.ended_ns = firmware_.Hardware().NowNanoseconds();
  recorded.end_effect = firmware_.Effects().Entries().size();
  if (after_each_step_) after_each_step_(firmware_);
}

BoardRun::BoardRun(sim::BoardDescription description, std::optional<sim::CallFailurePlan> failure,
                   StepWatch after_each_step)
    : board_(firmware_, std::move(description)), after_each_step_(std::move(after_each_step)) {
  pool_before_entry_ = firmware_.LivePoolAllocations();
  memory_number_at_entry_ = firmware_.Memory().NextNumber();
  if (const sim::Smm* smm = board_.Platform().SmmModel()) smram_number_at_entry_ = smm->Smram().NextNumber();
  tables_before_entry_ = firmware_.ConfigurationTables();
  handles_before_entry_ = firmware_.Handles();
  trace_.emplace(firmware_, image_);
  if (failure) trace_->FailCall(std::move(*failure));
  pcm::LookupWatch = LookupMade;
  {
    const StartupWatch watch(entry_);
    const uint64_t timer_accesses = firmware_.Pit().BusAccesses();
    Record("DriverEntry", nullptr, [this] {
      EFI_STATUS status = firmware_.LoadDriver(image_, board_.DriverLoadOptions());
      // A driver whose entry point failed has been unloaded, and its image handle is gone.
      EFI_HANDLE image = firmware_.DriverImageHandle();
      return std::vector<sim::EventResult>{{image == nullptr ? "" : firmware_.HandleName(image), status}};
    });
    entry_.timer_accesses = firmware_.Pit().BusAccesses() - timer_accesses;
  }
  pool_after_entry_ = firmware_.LivePoolAllocations();
  findings_ = sim::ReadDriverFindings();
  if (fault_) return;  // the driver's state is what the fault left: nothing of it runs again
  // The board's modules that come after the driver are not the driver's doing: no step of its own.
  if (EFI_ERROR(board_.DriverStarted())) throw std::runtime_error("a module arriving after the driver failed");
  EFI_HANDLE image = driver_image_ = firmware_.DriverImageHandle();
  if (image != nullptr) {
    driver_name_ = NameThroughComponentName2(firmware_);
    driver_agents_ = sim::ImageAgents(firmware_, image);
  }
  for (const sim::ScriptEvent& event : board_.Description().script) {
    Record(std::string(sim::ScriptActionName(event.action)), &event, [&] { return board_.Run(event); });
    if (fault_) return;
  }
}

BoardRun::~BoardRun() { pcm::LookupWatch = nullptr; }

bool BoardRun::IsDriverAgent(EFI_HANDLE handle) const {
  return std::find(driver_agents_.begin(), driver_agents_.end(), handle) != driver_agents_.end();
}

// Both GUID and pointer must match, so a table replaced under the same GUID counts as new.
bool BoardRun::TableBeforeEntry(const EFI_CONFIGURATION_TABLE& table) const {
  return std::any_of(tables_before_entry_.begin(), tables_before_entry_.end(), [&](const EFI_CONFIGURATION_TABLE& t) {
    return t.VendorGuid == table.VendorGuid && t.VendorTable == table.VendorTable;
  });
}

bool BoardRun::HandleBeforeEntry(EFI_HANDLE handle) const {
  return std::find(handles_before_entry_.begin(), handles_before_entry_.end(), handle) != handles_before_entry_.end();
}

bool BoardRun::InDriverState(const void* address) const { return image_.InState(address); }

}  // namespace fwsim
