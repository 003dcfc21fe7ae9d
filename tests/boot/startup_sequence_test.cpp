// The start-up sequence's order, as the effects of its steps show it, and its early end. The
// sequence names each step as it begins it, so every effect is credited to the step that made it.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "boot/shared_interfaces.h"
#include "boot/watched_protocol.h"
#include "console/startup.h"
#include "lib/config_table.h"
#include "lib/hob_list.h"
#include "lib/lookup_watch.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/pointer_registry.h"
#include "platform/tables/tsc_frequency.h"
#include "shared_values.h"
#include "sim/text/guid_text.h"
#include "tests/support/boot_script_fixture.h"
#include "tests/support/service_override.h"

namespace boot_test {
namespace {

// Where in the effects log each step began, as StartupStepWatch reports the steps.
struct StepStart {
  UINTN step;
  size_t first_effect;
};
std::vector<StepStart> step_starts;
const sim::EffectsLog* watched_effects = nullptr;

void MarkStepStart(UINTN step, pcm::SequenceStep) { step_starts.push_back({step, watched_effects->Entries().size()}); }

// The step running now; 0 before the first.
UINTN RunningStep() { return step_starts.empty() ? 0 : step_starts.back().step; }

// The step that made the effect at `index`; 0 for the loader's effects before the first step.
UINTN StepOf(size_t index) {
  UINTN step = 0;
  for (const StepStart& start : step_starts)
    if (start.first_effect <= index) step = start.step;
  return step;
}

// The configuration table and HOB lookups, each after the number of the step that made it: the
// HOB list is cached on first use, so only its lookup shows which step needed it first.
std::vector<std::string> lookups;
void RecordLookup(pcm::LookupKind kind, const EFI_GUID& guid, UINTN, EFI_STATUS) {
  if (kind == pcm::LookupKind::FlashRegion) return;
  lookups.push_back(std::to_string(RunningStep()) + (kind == pcm::LookupKind::Hob ? " HOB " : " table ") +
                    sim::GuidName(guid));
}

// The registry's calls, each with the step running when it was made and its place among the
// effects, so that a shutdown's unregistrations fall in order between its closed events.
struct RegistryCall {
  UINTN step;
  size_t at;
  void** pointer;
};
std::vector<RegistryCall> registry_calls;
POINTER_REGISTRY_REGISTER registry_register = nullptr;
POINTER_REGISTRY_UNREGISTER registry_unregister = nullptr;
EFI_STATUS EFIAPI WatchedRegister(VOID** pointer) {
  registry_calls.push_back({RunningStep(), watched_effects->Entries().size(), pointer});
  return registry_register(pointer);
}
EFI_STATUS EFIAPI WatchedUnregister(VOID** pointer) {
  registry_calls.push_back({RunningStep(), watched_effects->Entries().size(), pointer});
  return registry_unregister(pointer);
}

// What the driver had done when the running step made an effect.
struct Snapshot {
  // Each flag says whether the driver's matching pointer was already non-null. That gives an order
  // to steps that leave no effect of their own in the log.
  bool hob_list;
  bool dxe_services;
  bool shared_list;
  bool shared_state;
};

std::vector<std::pair<UINTN, Snapshot>> snapshots;

void TakeSnapshot() {
  snapshots.push_back({RunningStep(),
                       {pcm::HobList != nullptr, pcm::DxeServices != nullptr, pcm::SharedList != nullptr,
                        pcm::SharedState != nullptr}});
}
void EFIAPI SnapshotAtSignal(EFI_EVENT, void*) { TakeSnapshot(); }
void EFIAPI SnapshotAtRecordPublication(const EFI_GUID*, UINTN, VOID*, UINTN) { TakeSnapshot(); }

// What an effect shows of the step that made it; empty for those any step may make (pool,
// handles, signals).
std::string Telling(const sim::Effect& effect) {
  const std::string& text = effect.text;
  switch (effect.kind) {
    case sim::EffectKind::PortRead:
    case sim::EffectKind::PortWritten: return "ports";
    case sim::EffectKind::MmioRead: return text.starts_with("mmio 0xE00FC020 ") ? "SMBus base read" : "";
    case sim::EffectKind::ConfigurationTableChanged: return text == "added TscFrequency" ? "TscFrequency table" : "";
    case sim::EffectKind::PagesAllocated: return "pages";
    case sim::EffectKind::EventCreated:
      if (text.ends_with(" tpl 16 group ExitBootServicesGroup")) return "exit boot services event at TPL_NOTIFY";
      if (text.ends_with(" tpl 8 group ExitBootServicesGroup")) return "exit boot services event at TPL_CALLBACK";
      return text.ends_with(" tpl 8") ? "wait at TPL_CALLBACK" : "";
    case sim::EffectKind::ProtocolInstalled:
      if (text.ends_with("SharedList")) return "SharedList installed";
      if (text.ends_with("SharedState")) return "SharedState installed";
      return "";
    default: return "";
  }
}

// The firmware's InstallProtocolInterface, which refuses only the shared state record.
EFI_INSTALL_PROTOCOL_INTERFACE firmware_install = nullptr;
EFI_STATUS EFIAPI RefusingSharedState(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                      VOID* interface) {
  if (*protocol == shared_values::SharedStateGuid) return EFI_ACCESS_DENIED;
  return firmware_install(handle, protocol, type, interface);
}

class StartupSequenceTest : public BootTest {
 protected:
  StartupSequenceTest() {
    step_starts.clear();
    watched_effects = &firmware_.Effects();
    lookups.clear();
    registry_calls.clear();
    pcm::StartupStepWatch = MarkStepStart;
    pcm::LookupWatch = RecordLookup;
  }
  ~StartupSequenceTest() override {
    pcm::StartupStepWatch = nullptr;
    pcm::LookupWatch = nullptr;
  }

  // The steps the sequence began, in the order it began them.
  static std::vector<UINTN> StepsRun() {
    std::vector<UINTN> steps;
    for (const StepStart& start : step_starts) steps.push_back(start.step);
    return steps;
  }

  // The telling effects in order, each after the number of the step that made it; the
  // bindings' installations, which come after the sequence, as "bindings".
  std::vector<std::string> StepsSeen() {
    std::vector<std::string> seen;
    auto add = [&](const std::string& entry) {
      if (seen.empty() || seen.back() != entry) seen.push_back(entry);
    };
    const std::vector<sim::Effect>& effects = firmware_.Effects().Entries();
    for (size_t i = 0; i < effects.size(); ++i) {
      if (effects[i].kind == sim::EffectKind::ProtocolInstalled && effects[i].text.ends_with("DriverBinding")) {
        add("bindings");
        continue;
      }
      const std::string telling = Telling(effects[i]);
      if (!telling.empty() && StepOf(i) != 0) add(std::to_string(StepOf(i)) + " " + telling);
    }
    return seen;
  }

  // The sequence ended at step 16: no state record, no package list, no wait for the watched
  // interface; both bindings were installed all the same.
  void ExpectEndedAtSharedState() {
    EXPECT_EQ(pcm::SharedState, nullptr);
    EXPECT_EQ(pcm::StartupNotifyEvent.Event(), nullptr);
    std::vector<UINTN> up_to_shared_state(16);
    std::iota(up_to_shared_state.begin(), up_to_shared_state.end(), 1);
    EXPECT_EQ(StepsRun(), up_to_shared_state);
    EXPECT_TRUE(platform_->Hii()->PackageLists().empty());
    size_t bindings = 0;
    for (EFI_HANDLE handle : firmware_.Handles())
      bindings += firmware_.HasProtocol(handle, EFI_DRIVER_BINDING_PROTOCOL_GUID);
    EXPECT_EQ(bindings, 2u);
  }

  // Snapshots of the driver's state when the TSC frequency table, the boot script record and
  // the shared list are published, through the event group, database callback and
  // notification those publications set off.
  void WatchSteps() {
    snapshots.clear();
    EFI_EVENT event = nullptr;
    ASSERT_STATUS(EFI_SUCCESS,
                  firmware_.BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SnapshotAtSignal, nullptr,
                                                          &TSC_FREQUENCY_GUID, &event));
    ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SnapshotAtSignal,
                                                                     nullptr, &event));
    void* registration = nullptr;
    ASSERT_STATUS(EFI_SUCCESS,
                  firmware_.BootServices()->RegisterProtocolNotify(&SHARED_LIST_PROTOCOL_GUID, event, &registration));
    EFI_PCD_PROTOCOL* pcd = platform_->Pcd()->Protocol();
    ASSERT_STATUS(EFI_SUCCESS, pcd->CallbackOnSet(&kRecordTokenSpace, kDxeRecordToken, SnapshotAtRecordPublication));
  }
};

TEST_F(StartupSequenceTest, StepsRunInTheirOrderBeforeTheBindings) {
  int dxe_services = 0;
  sim::PlatformServicesConfig config = ScriptBoard(sim::SmmPresence::None);
  config.hob_list.emplace();
  config.configuration_tables = {{EFI_DXE_SERVICES_TABLE_GUID, std::vector<uint8_t>(sizeof dxe_services)}};
  platform_ = std::make_unique<sim::PlatformServices>(firmware_, config);
  WatchSteps();
  firmware_.Effects().Clear();
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
  SetPoolBaseline();

  std::vector<UINTN> all_steps(19);
  std::iota(all_steps.begin(), all_steps.end(), 1);
  EXPECT_EQ(StepsRun(), all_steps);
  EXPECT_EQ(
      StepsSeen(),
      (std::vector<std::string>{
          "4 ports", "4 TscFrequency table", "5 wait at TPL_CALLBACK", "6 exit boot services event at TPL_NOTIFY",
          "9 exit boot services event at TPL_CALLBACK", "10 SMBus base read", "12 pages", "12 wait at TPL_CALLBACK",
          "14 ports", "15 SharedList installed", "16 SharedState installed", "19 wait at TPL_CALLBACK", "bindings"}));
  EXPECT_EQ(std::vector<std::string>(lookups.begin(), lookups.begin() + 3),
            (std::vector<std::string>{"3 table HobList", "4 table TscFrequency", "4 HOB TscFrequency"}));
  // Step 8 after step 4 and before step 12; 12 before 15; 16 after 15.
  ASSERT_EQ(snapshots.size(), 3u);
  EXPECT_EQ(snapshots[0].first, 4u);
  EXPECT_TRUE(snapshots[0].second.hob_list);
  EXPECT_FALSE(snapshots[0].second.dxe_services);
  EXPECT_EQ(snapshots[1].first, 12u);
  EXPECT_TRUE(snapshots[1].second.dxe_services);
  EXPECT_FALSE(snapshots[1].second.shared_list);
  EXPECT_EQ(snapshots[2].first, 15u);
  EXPECT_TRUE(snapshots[2].second.dxe_services);
  EXPECT_FALSE(snapshots[2].second.shared_state);
  EXPECT_EQ(static_cast<const void*>(pcm::HobList), platform_->Hobs()->Start());
}

// Each shutdown step undoes its start-up step, in the reverse order: every event a step created is
// closed, and every pointer it registered withdrawn, by its own shutdown step.
TEST_F(StartupSequenceTest, ShutdownUndoesTheStepsInTheReverseOfTheirOrder) {
  sim::PlatformServicesConfig config = ScriptBoard(sim::SmmPresence::None);
  config.spi_controller.emplace();
  config.pointer_registry = sim::Arrival::BeforeDriver;
  Build(config);
  POINTER_REGISTRY_PROTOCOL* registry = platform_->Registry()->Protocol();
  registry_register = registry->Register;
  registry_unregister = registry->Unregister;
  ServiceOverride watch_register(registry->Register, WatchedRegister);
  ServiceOverride watch_unregister(registry->Unregister, WatchedUnregister);
  sim::LoadOptions runtime_image;
  runtime_image.image_code_type = EfiRuntimeServicesCode;
  ASSERT_STATUS(EFI_SUCCESS, Start(runtime_image));

  std::map<std::string, UINTN> creator;  // event name to the step that created it
  const std::vector<sim::Effect>& effects = firmware_.Effects().Entries();
  for (size_t i = 0; i < effects.size(); ++i)
    if (effects[i].kind == sim::EffectKind::EventCreated)
      creator[effects[i].text.substr(0, effects[i].text.find(' '))] = StepOf(i);
  std::map<void**, UINTN> registrar;  // pointer to the step that registered it
  for (const RegistryCall& call : registry_calls) registrar[call.pointer] = call.step;

  firmware_.Effects().Clear();
  registry_calls.clear();
  EXPECT_STATUS(EFI_SUCCESS, pcm::ShutdownSequence(firmware_.DriverImageHandle(), firmware_.SystemTable()));
  std::vector<UINTN> undone;
  auto add = [&](UINTN step) {
    if (undone.empty() || undone.back() != step) undone.push_back(step);
  };
  size_t call = 0;
  for (size_t i = 0; i <= effects.size(); ++i) {
    for (; call < registry_calls.size() && registry_calls[call].at <= i; ++call)
      add(registrar.at(registry_calls[call].pointer));
    if (i < effects.size() && effects[i].kind == sim::EffectKind::EventClosed) add(creator.at(effects[i].text));
  }
  EXPECT_EQ(undone, (std::vector<UINTN>{19, 13, 12, 11, 9, 6, 5}));
  EXPECT_TRUE(platform_->Registry()->Registered().empty());
  EXPECT_EQ(firmware_.OpenEvents(), 0u);
}

TEST_F(StartupSequenceTest, AFailingSharedStateStepEndsTheSequenceButTheBindingsAreInstalled) {
  firmware_.FailAllocationsAfter(1);  // the frequency buffer only
  ASSERT_STATUS(EFI_SUCCESS, Load());
  firmware_.StopFailingAllocations();

  EXPECT_EQ(pcm::SharedList, nullptr);
  ExpectEndedAtSharedState();
  EXPECT_EQ(StepsSeen(),
            (std::vector<std::string>{"4 ports", "4 TscFrequency table", "5 wait at TPL_CALLBACK",
                                      "6 exit boot services event at TPL_NOTIFY",
                                      "9 exit boot services event at TPL_CALLBACK", "10 SMBus base read", "bindings"}));
  // The shutdown's first step then has nothing to close.
  EXPECT_STATUS(EFI_SUCCESS, pcm::StartupNotifyShutdown(firmware_.DriverImageHandle(), firmware_.SystemTable()));
}

// Only the state record's installation is refused: every step before it did its work, the
// record it had filled goes back to pool, and the step gives the refusal's status.
TEST_F(StartupSequenceTest, ARefusedSharedStateInstallationEndsTheSequenceAndFreesTheRecord) {
  Build({});
  firmware_install = firmware_.BootServices()->InstallProtocolInterface;
  ServiceOverride refusing(firmware_.BootServices()->InstallProtocolInterface, RefusingSharedState);
  ASSERT_STATUS(EFI_SUCCESS, Start());

  EXPECT_NE(pcm::SharedList, nullptr);
  ExpectEndedAtSharedState();
  EXPECT_EQ(firmware_.LivePoolAllocations(), 2u);  // the frequency and the list head, not the record
  std::vector<std::string> seen = StepsSeen();
  EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
            (std::vector<std::string>{"15 SharedList installed", "bindings"}));
  EXPECT_STATUS(EFI_ACCESS_DENIED, pcm::SharedStateStartup(firmware_.DriverImageHandle(), firmware_.SystemTable()));
  EXPECT_EQ(pcm::SharedState, nullptr);
  EXPECT_EQ(firmware_.LivePoolAllocations(), 2u);
}

TEST_F(StartupSequenceTest, AWatchedProtocolThereBeforeTheDriverClosesTheWaitDuringRegistration) {
  sim::PlatformServicesConfig config;
  config.watched_interface = sim::Arrival::BeforeDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  // A handle that exists but is no longer open shows that the wait was created and then closed
  // while loading, not skipped because the protocol was already there.
  EXPECT_NE(pcm::StartupNotifyEvent.Event(), nullptr);
  EXPECT_FALSE(pcm::StartupNotifyEvent.IsOpen());
  // Shutdown has to accept a wait that has already closed, just as it accepts one that was never
  // made.
  EXPECT_STATUS(EFI_SUCCESS, pcm::StartupNotifyShutdown(firmware_.DriverImageHandle(), firmware_.SystemTable()));
}

TEST_F(StartupSequenceTest, AWatchedProtocolArrivingLaterClosesTheWait) {
  sim::PlatformServicesConfig config;
  config.watched_interface = sim::Arrival::AfterDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_FALSE(pcm::StartupNotifyEvent.IsOpen());
  // Exactly one close: the watched protocol's arrival must end its own wait and no other.
  EXPECT_EQ(Texts(sim::EffectKind::EventClosed).size(), 1u);  // the pointer registry wait stays open
}

}  // namespace
}  // namespace boot_test
