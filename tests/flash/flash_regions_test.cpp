// The flash regions and the SMBus base the driver keeps at start-up, the pointers and events it
// registers, and the shutdown that withdraws them.
#include <gtest/gtest.h>

#include "console/startup.h"
#include "flash/flash_regions.h"
#include "flash/smbus_base.h"
#include "sim/text/hex_text.h"
#include "tests/flash/flash_map_fixture.h"

namespace flash_map_test {
namespace {

// The board volumes here share this key and differ in SKU and offset, so the SKU decides which one
// is found.
constexpr uint16_t kBoardVolumeKey = 0xFFFF;

flashmap::Region BoardVolume(uint64_t offset, uint16_t sku) {
  flashmap::Region region = BoardRegionOf(sku, kBoardVolumeKey, offset);
  region.volume = true;  // a firmware volume header of 0x48 bytes
  return region;
}

// A data region and the board volumes of SKU 0 and SKU 2.
flashmap::Layout Board() {
  // Two volumes under one key make the choice visible: with SKU 2 active, a lookup that ignored
  // the SKU and took the first entry would return 0x4000 instead of 0x6000.
  return LayoutOf({RegionOf(kDataRegion, 0x1000, 0x2000, 0xDA), BoardVolume(0x4000, 0), BoardVolume(0x6000, 2)});
}

// The text is the address of the pointer variable, not the address stored in it, so it identifies
// a slot even while the slot holds null.
std::string AddressOf(void* slot) { return sim::HexNumber(reinterpret_cast<uintptr_t>(slot), 1); }

class FlashRegionsTest : public DeviceMapTest {
 protected:
  // A runtime image outside SMM, with the registry there before it and SKU 2 active.
  static sim::PlatformServicesConfig Outside() {
    sim::PlatformServicesConfig config = Platform();
    config.pointer_registry = sim::Arrival::BeforeDriver;
    config.sku_query = sim::Arrival::BeforeDriver;
    config.active_sku = 2;
    return config;
  }
  // The pointer registry stays present, as in Outside(), so an empty SlotCalls() means that the
  // driver made no calls, not that there was no registry to call.
  static sim::PlatformServicesConfig Inside(sim::Arrival smm_variable) {
    sim::PlatformServicesConfig config = Outside();
    config.smm = sim::SmmPresence::DriverInsideSmm;
    config.smm_variable = smm_variable;
    return config;
  }
  EFI_STATUS BootRuntimeImage(const flashmap::Layout& layout, sim::PlatformServicesConfig config) {
    std::vector<uint8_t> image = flashmap::BuildImage(layout);
    // The last field is an absolute address: the layout's base plus the map's offset within the
    // image.
    config.flash = sim::PlatformServicesConfig::Flash{layout.base, image, layout.base + layout.map_offset};
    sim::LoadOptions options;
    options.image_code_type = EfiRuntimeServicesCode;
    return Load(config, options);
  }

  // What the registry was asked about the step's three slots, in order.
  std::vector<std::string> SlotCalls() {
    const std::string slots[] = {AddressOf(&pcm::RuntimeServicesCopy), AddressOf(&pcm::DataRegionAddress),
                                 AddressOf(&pcm::BoardVolumeData)};
    std::vector<std::string> calls;
    // Calls about other slots are dropped. The space before the address keeps a longer address
    // that ends in the same digits from matching. The calls are the outer loop, so their order is
    // kept.
    for (const std::string& call : platform_->Registry()->Calls())
      for (const std::string& slot : slots)
        if (call.ends_with(" " + slot)) calls.push_back(call);
    return calls;
  }
  static std::vector<std::string> Each(const char* verb) {
    // The inner parentheses build a std::string first; verb + " " would add two character pointers
    // and not compile.
    return {verb + (" " + AddressOf(&pcm::RuntimeServicesCopy)), verb + (" " + AddressOf(&pcm::DataRegionAddress)),
            verb + (" " + AddressOf(&pcm::BoardVolumeData))};
  }

  EFI_STATUS Shutdown() { return pcm::FlashRegionsShutdown(firmware_.DriverImageHandle(), firmware_.SystemTable()); }
};

TEST_F(FlashRegionsTest, OutsideSmmTheRegionsAreKeptAndTheirSlotsRegistered) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(Board(), Outside()));
  EXPECT_EQ(pcm::DataRegionAddress, reinterpret_cast<void*>(kFlashBase + 0x1000));
  EXPECT_EQ(pcm::DataRegionSize, 0x2000u);
  // SKU 2's volume, its data 0x48 bytes in, past the volume header.
  EXPECT_EQ(pcm::BoardVolumeData, reinterpret_cast<void*>(kFlashBase + 0x6000 + 0x48));
  EXPECT_EQ(pcm::RuntimeServicesCopy, firmware_.RuntimeServices());
  // The lists must be equal, so each slot is registered once and in this order.
  EXPECT_EQ(SlotCalls(), Each("register"));
  EXPECT_TRUE(pcm::RegionExitEvent.IsOpen());
  EXPECT_EQ(pcm::RegionSmmServices, nullptr);
  EXPECT_EQ(pcm::SmmVariable, nullptr);
}

TEST_F(FlashRegionsTest, ShutdownWithdrawsExactlyWhatStartupRegistered) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(Board(), Outside()));
  // Both counts are taken just before the shutdown, so that its effects can be told from those of
  // start-up.
  const size_t open_events = firmware_.OpenEvents();
  const size_t calls = platform_->Registry()->Calls().size();
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_FALSE(pcm::RegionExitEvent.IsOpen());
  // One fewer means that the shutdown closed the hook's event and left the others open.
  EXPECT_EQ(firmware_.OpenEvents(), open_events - 1);
  const std::vector<std::string>& all = platform_->Registry()->Calls();
  // Skipping the earlier calls leaves those of the shutdown, which withdraws the slots in the
  // order they were registered.
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(calls), all.end()), Each("unregister"));
  // The slots keep their values.
  EXPECT_EQ(pcm::DataRegionAddress, reinterpret_cast<void*>(kFlashBase + 0x1000));
}

TEST_F(FlashRegionsTest, EndingBootServicesIsSeenAndTheHookClosesItselfOnce) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(Board(), Outside()));
  EXPECT_FALSE(pcm::RegionBootEnded);
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  // The hook sets the flag and closes its own event, so a later shutdown finds no open event.
  EXPECT_TRUE(pcm::RegionBootEnded);
  EXPECT_FALSE(pcm::RegionExitEvent.IsOpen());
}

// A notify-signal event must have a notify function, so the test supplies one that does nothing.
void EFIAPI IgnoreSignal(EFI_EVENT, void*) {}

TEST_F(FlashRegionsTest, AShutdownAfterTheHookFiredClosesNothingAgain) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(Board(), Outside()));
  // Signalling the group through an event of the test's own runs the driver's hook without ending
  // boot services, which the shutdown below can then still use.
  EFI_EVENT event = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                firmware_.BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreSignal, nullptr,
                                                        &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, &event));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->SignalEvent(event));  // signals the whole group
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->CloseEvent(event));
  // If the hook had not fired, the shutdown would be closing the event for the first time and the
  // test would show nothing.
  ASSERT_TRUE(pcm::RegionBootEnded);
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());  // a second close would be a fault
}

TEST_F(FlashRegionsTest, MissingRegionsLeaveTheSlotsEmptyAndTheRegistrationsAreStillMade) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(LayoutOf({RegionOf(kOtherRegion, 0x1000, 0x100, 0)}), Outside()));
  EXPECT_EQ(pcm::DataRegionAddress, nullptr);
  EXPECT_EQ(pcm::DataRegionSize, 0u);
  EXPECT_EQ(pcm::BoardVolumeData, nullptr);
  // What is registered is the slot's address, so a slot that holds null is registered like a
  // filled one.
  EXPECT_EQ(SlotCalls(), Each("register"));
}

// A board region too short to hold the volume header's length field, or whose header claims
// more than the region holds, leaves nothing to point at inside the region.
struct VolumeCase {
  const char* what;
  uint64_t region_size;
  uint16_t header_length;
  bool data;
};

// The test library finds this through the type's namespace and prints the case's text on failure
// instead of its raw bytes.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.what; }

class FlashRegionsVolumeTest : public FlashRegionsTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(FlashRegionsVolumeTest, HeaderIsReadOnlyInsideItsRegion) {
  const VolumeCase& c = GetParam();
  // Outside() makes SKU 2 active while the only board region belongs to SKU 0. The case that
  // expects a pointer therefore also relies on the lookup falling back to SKU 0.
  flashmap::Region board = BoardRegionOf(0, kBoardVolumeKey, 0x4000);
  board.size = c.region_size;
  board.fill.reset();
  board.contents.assign(c.region_size, 0);
  // The header length is the 16-bit field at offset 0x30 of a firmware volume header. A region of
  // 0x31 bytes holds its low byte only, and copying two would run past the vector.
  std::memcpy(&board.contents[0x30], &c.header_length, c.region_size > 0x31 ? 2 : 1);
  // The zeros behind the region would make a short header of a length field read across its end.
  flashmap::Region behind = RegionOf(kOtherRegion, 0x4000 + c.region_size, 0x10, 0);
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(LayoutOf({board, behind}), Outside()));
  // A header as long as its region is accepted: 0x100 gives kFlashBase + 0x4100, the first address
  // after the region.
  EXPECT_EQ(pcm::BoardVolumeData, c.data ? reinterpret_cast<void*>(kFlashBase + 0x4000 + c.header_length) : nullptr);
}

// The cases sit on the limits: 0x31 bytes end one byte short of the length field's end, 0x101 is
// one more than the region holds, and 0x100 is its exact size.
INSTANTIATE_TEST_SUITE_P(Regions, FlashRegionsVolumeTest,
                         testing::Values(VolumeCase{"length field cut off", 0x31, 0x10, false},
                                         VolumeCase{"header longer than the region", 0x100, 0x101, false},
                                         VolumeCase{"header as long as the region", 0x100, 0x100, true}));

TEST_F(FlashRegionsTest, InsideSmmTheSmmVariableInterfaceIsKeptAndNothingIsRegistered) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(Board(), Inside(sim::Arrival::BeforeDriver)));
  EXPECT_EQ(pcm::RegionSmmServices, platform_->SmmModel()->Table());
  EXPECT_EQ(pcm::SmmVariable, platform_->SmmVariables()->Protocol());
  // The lookups ran inside SMM too, through SMRAM's hash protocol and SKU interface.
  EXPECT_EQ(pcm::DataRegionAddress, reinterpret_cast<void*>(kFlashBase + 0x1000));
  EXPECT_EQ(pcm::BoardVolumeData, reinterpret_cast<void*>(kFlashBase + 0x6000 + 0x48));
  EXPECT_EQ(pcm::RuntimeServicesCopy, nullptr);
  EXPECT_EQ(pcm::RegionExitEvent.Event(), nullptr);
  EXPECT_TRUE(SlotCalls().empty());
  // The shutdown must also succeed when there is no event to close and no slot to withdraw.
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_TRUE(SlotCalls().empty());
}

TEST_F(FlashRegionsTest, InsideSmmALateSmmVariableInterfaceIsPickedUpAndShutdownStopsWaiting) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(Board(), Inside(sim::Arrival::AfterDriver)));
  EXPECT_EQ(pcm::SmmVariable, platform_->SmmVariables()->Protocol());  // arrived after the driver

  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  // Once the wait is withdrawn, an instance that replaces the first reaches the driver no more.
  sim::Smm& smm = *platform_->SmmModel();
  const std::vector<EFI_HANDLE> handles = smm.HandlesWith(EFI_SMM_VARIABLE_PROTOCOL_GUID);
  ASSERT_EQ(handles.size(), 1u);
  // The first instance goes before the replacement is installed, so the replacement is the only
  // one a waiting driver could be told about.
  ASSERT_STATUS(EFI_SUCCESS, smm.Table()->SmmUninstallProtocolInterface(handles[0], &EFI_SMM_VARIABLE_PROTOCOL_GUID,
                                                                        platform_->SmmVariables()->Protocol()));
  sim::SmmVariable replacement(firmware_);
  ASSERT_STATUS(EFI_SUCCESS, replacement.Install(smm));
  // The driver still holds the first instance's address: after the shutdown, neither the removal
  // nor the new installation changes the pointer.
  EXPECT_EQ(pcm::SmmVariable, platform_->SmmVariables()->Protocol());
}

TEST_F(FlashRegionsTest, TheSmmVariableInterfaceIsTheVariableStoreSeenFromSmm) {
  ASSERT_STATUS(EFI_SUCCESS, BootRuntimeImage(Board(), Inside(sim::Arrival::BeforeDriver)));
  static const EFI_GUID kVendor = {0x5ACE0003, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
  const UINT32 attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  UINT8 value = 0x5A;
  // The value is written through the SMM interface and read back through the firmware's variable
  // services, so finding it shows that both use one store.
  ASSERT_STATUS(EFI_SUCCESS, pcm::SmmVariable->SmmSetVariable(u"FromSmm", &kVendor, attributes, 1, &value));
  ASSERT_TRUE(firmware_.GetVariable(u"FromSmm", kVendor).has_value());
  EXPECT_EQ(firmware_.GetVariable(u"FromSmm", kVendor)->data, std::vector<uint8_t>{0x5A});
}

struct SmbusCase {
  uint32_t base_register;
  uint16_t recorded;
};

TEST_F(FlashRegionsTest, TheSmbusBaseIsTheLowWordsBits15To5WhenAnyIsAssigned) {
  sim::PlatformServicesConfig config = Platform();
  config.smbus_io_base = 0xEFA0;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(pcm::SmbusIoBase, 0xEFA0);
  constexpr uint16_t kEarlier = 0x1234;  // what a register without a base leaves alone
  // 0xEFA1 loses its low five bits and becomes 0xEFA0. A low word of 0xFFFF or 0 counts as
  // unassigned. 0xFFFF0001 has a low word of 1, which counts as assigned, so the 0 that the mask
  // leaves is recorded.
  const SmbusCase cases[] = {
      {0x0000EFA1, 0xEFA0}, {0x0000FFFF, kEarlier}, {0x00000000, kEarlier}, {0xFFFF0001, 0x0000}, {0x0000F01F, 0xF000},
  };
  for (const SmbusCase& c : cases) {
    SCOPED_TRACE(sim::HexNumber(c.base_register, 8));
    platform_->Smbus()->SetBaseRegister(c.base_register);
    // Set again for each case. Being nonzero, it tells a base that was left alone from a recorded
    // base of 0.
    pcm::SmbusIoBase = kEarlier;
    // The step reports success whether or not it records a base, so the status alone does not tell
    // the cases apart.
    EXPECT_STATUS(EFI_SUCCESS, pcm::SmbusBaseStartup(firmware_.DriverImageHandle(), firmware_.SystemTable()));
    EXPECT_EQ(pcm::SmbusIoBase, c.recorded);
  }
}

TEST_F(FlashRegionsTest, WithoutAnSmbusControllerNoBaseIsRecorded) {
  ASSERT_STATUS(EFI_SUCCESS, Load(Platform()));
  EXPECT_EQ(pcm::SmbusIoBase, 0);
  std::vector<std::string> smbus_reads;
  for (const std::string& read : Texts(sim::EffectKind::MmioRead))
    if (read.starts_with("mmio 0xE00FC")) smbus_reads.push_back(read);
  // An absent PCI function reads as all ones. The low word is then 0xFFFF, which counts as
  // unassigned, and the step makes no further access.
  EXPECT_EQ(smbus_reads, std::vector<std::string>{"mmio 0xE00FC020 32-bit 0xFFFFFFFF"});
}

}  // namespace
}  // namespace flash_map_test
