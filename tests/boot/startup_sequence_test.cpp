// The start-up sequence's order, as the effects of its steps show it, and its early end.
#include <gtest/gtest.h>

#include "boot/exit_boot_services.h"
#include "boot/runtime_pointers.h"
#include "boot/shared_interfaces.h"
#include "boot/watched_protocol.h"
#include "lib/config_table.h"
#include "lib/hob_list.h"
#include "platform/protocols/driver_binding.h"
#include "platform/tables/tsc_frequency.h"
#include "tests/support/boot_script_fixture.h"

namespace boot_test {
namespace {

// What the driver had done when the step that made an effect ran.
struct Snapshot {
  bool hob_list;
  bool dxe_services;
  bool shared_list;
  bool shared_state;
};

std::vector<std::pair<std::string, Snapshot>> snapshots;

void TakeSnapshot(const char* step) {
  snapshots.push_back({step,
                       {pcm::HobList != nullptr, pcm::DxeServices != nullptr, pcm::SharedList != nullptr,
                        pcm::SharedState != nullptr}});
}
void EFIAPI SnapshotAtSignal(EFI_EVENT, void* context) { TakeSnapshot(static_cast<const char*>(context)); }
void EFIAPI SnapshotAtRecordPublication(const EFI_GUID*, UINTN, VOID*, UINTN) { TakeSnapshot("12"); }

class StartupSequenceTest : public BootTest {
 protected:
  // Effects that tell one step from another, in order: the step each belongs to.
  std::vector<std::string> StepsSeen() {
    std::vector<std::string> steps;
    auto add = [&](const std::string& step) {
      if (steps.empty() || steps.back() != step) steps.push_back(step);
    };
    // The waits at TPL_CALLBACK: the pointer registry's first, ready-to-lock's right after the
    // record it guards, the watched protocol's last.
    int callback_events = 0;
    for (const sim::Effect& effect : firmware_.Effects().Entries()) {
      const std::string& text = effect.text;
      switch (effect.kind) {
        case sim::EffectKind::PortRead:
        case sim::EffectKind::PortWritten:
          // The 8254's ports; the others carry the post code flash identification reports.
          add(text.starts_with("port 0x0042") || text.starts_with("port 0x0043") || text.starts_with("port 0x0061")
                  ? "4 tsc frequency"
                  : "14 flash part identification");
          break;
        case sim::EffectKind::MmioRead:
          if (text.starts_with("mmio 0xE00FC020 ")) add("10 smbus base");
          break;
        case sim::EffectKind::ConfigurationTableChanged:
          if (text == "added TscFrequency") add("4 tsc frequency");
          break;
        case sim::EffectKind::PagesAllocated: add("12 boot script record"); break;
        case sim::EffectKind::EventCreated:
          if (text.ends_with(" tpl 16 group ExitBootServicesGroup")) add("6 exit boot services hook");
          if (text.ends_with(" tpl 8 group ExitBootServicesGroup")) add("9 flash regions exit hook");
          if (text.ends_with(" tpl 8") && steps.back() != "12 boot script record")
            add(++callback_events == 1 ? "5 pointer registry wait" : "19 watched protocol wait");
          break;
        case sim::EffectKind::ProtocolInstalled:
          if (text.ends_with("SharedList")) add("15 shared list");
          if (text.ends_with("SharedState")) add("16 shared state");
          if (text.ends_with("DriverBinding")) add("bindings");
          break;
        default: break;
      }
    }
    return steps;
  }

  // Snapshots of the driver's state at the effects of steps 4, 12 and 15, through the event
  // groups, notifications and database callbacks those effects set off.
  void WatchSteps() {
    snapshots.clear();
    EFI_EVENT event = nullptr;
    static char tsc[] = "4", list[] = "15";
    ASSERT_STATUS(EFI_SUCCESS,
                  firmware_.BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SnapshotAtSignal, tsc,
                                                          &TSC_FREQUENCY_GUID, &event));
    ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SnapshotAtSignal,
                                                                     list, &event));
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

  EXPECT_EQ(StepsSeen(),
            (std::vector<std::string>{"4 tsc frequency", "5 pointer registry wait", "6 exit boot services hook",
                                      "9 flash regions exit hook", "10 smbus base", "12 boot script record",
                                      "14 flash part identification", "15 shared list", "16 shared state",
                                      "19 watched protocol wait", "bindings"}));
  // Step 3 ran before step 4; step 8 after step 4 and before step 12; 12 before 15; 16 after 15.
  ASSERT_EQ(snapshots.size(), 3u);
  EXPECT_EQ(snapshots[0].first, "4");
  EXPECT_TRUE(snapshots[0].second.hob_list);
  EXPECT_FALSE(snapshots[0].second.dxe_services);
  EXPECT_EQ(snapshots[1].first, "12");
  EXPECT_TRUE(snapshots[1].second.dxe_services);
  EXPECT_FALSE(snapshots[1].second.shared_list);
  EXPECT_EQ(snapshots[2].first, "15");
  EXPECT_TRUE(snapshots[2].second.dxe_services);
  EXPECT_FALSE(snapshots[2].second.shared_state);
  EXPECT_EQ(static_cast<const void*>(pcm::HobList), platform_->Hobs()->Start());
}

TEST_F(StartupSequenceTest, AFailingSharedStateStepEndsTheSequenceButTheBindingsAreInstalled) {
  firmware_.FailAllocationsAfter(1);  // the frequency buffer only
  ASSERT_STATUS(EFI_SUCCESS, Load());
  firmware_.StopFailingAllocations();

  EXPECT_EQ(pcm::SharedList, nullptr);
  EXPECT_EQ(pcm::SharedState, nullptr);
  EXPECT_EQ(pcm::StartupNotifyEvent.Event(), nullptr);
  EXPECT_EQ(StepsSeen(),
            (std::vector<std::string>{"4 tsc frequency", "5 pointer registry wait", "6 exit boot services hook",
                                      "9 flash regions exit hook", "10 smbus base", "bindings"}));
  size_t bindings = 0;
  for (EFI_HANDLE handle : firmware_.Handles())
    bindings += firmware_.HasProtocol(handle, EFI_DRIVER_BINDING_PROTOCOL_GUID);
  EXPECT_EQ(bindings, 2u);
  // The shutdown's first step then has nothing to close.
  EXPECT_STATUS(EFI_SUCCESS, pcm::StartupNotifyShutdown(firmware_.DriverImageHandle(), firmware_.SystemTable()));
}

TEST_F(StartupSequenceTest, AWatchedProtocolThereBeforeTheDriverClosesTheWaitDuringRegistration) {
  sim::PlatformServicesConfig config;
  config.watched_interface = sim::Arrival::BeforeDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_NE(pcm::StartupNotifyEvent.Event(), nullptr);
  EXPECT_FALSE(pcm::StartupNotifyEvent.IsOpen());
  EXPECT_STATUS(EFI_SUCCESS, pcm::StartupNotifyShutdown(firmware_.DriverImageHandle(), firmware_.SystemTable()));
}

TEST_F(StartupSequenceTest, AWatchedProtocolArrivingLaterClosesTheWait) {
  sim::PlatformServicesConfig config;
  config.watched_interface = sim::Arrival::AfterDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_FALSE(pcm::StartupNotifyEvent.IsOpen());
  EXPECT_EQ(Texts(sim::EffectKind::EventClosed).size(), 1u);  // the pointer registry wait stays open
}

}  // namespace
}  // namespace boot_test
