// The SPI controller step: the BIOS region's mapped address, the region table, the flash
// window's attributes, the SPI access interface, inside and outside SMM, without a controller,
// and the registrations its shutdown withdraws.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "boot/runtime_pointers.h"
#include "flash/flash_device.h"
#include "flash/flash_regions.h"
#include "flash/spi_controller.h"
#include "flash/spi_flash_window.h"
#include "flash/spi_region_table.h"
#include "lib/config_table.h"
#include "platform/protocols/spi_access.h"
#include "sim/core/smm_code.h"
#include "sim/text/hex_text.h"
#include "tests/flash/flash_fixture.h"

namespace flash_test {
namespace {

// Load options that give the driver image the runtime code type; both tests that compare the
// registry's call log load with them.
sim::LoadOptions RuntimeImage() {
  sim::LoadOptions options;
  options.image_code_type = EfiRuntimeServicesCode;
  return options;
}

// Renders the address of a pcm variable itself, not of what it points to, in the form the
// registry's call log uses. The expected "register" and "unregister" lines can then be built by
// concatenation.
std::string Address(const void* slot) { return sim::HexNumber(reinterpret_cast<uintptr_t>(slot), 1); }

class SpiControllerTest : public FlashTest {
 protected:
  // Filters the recorded effects down to register reads and writes, keeping their order. The
  // prefix tells the two apart, so a test that accepts only texts beginning with "read mmio" also
  // rejects every write.
  std::vector<std::string> MmioAccesses() {
    std::vector<std::string> accesses;
    for (const sim::Effect& effect : firmware_.Effects().Entries()) {
      if (effect.kind == sim::EffectKind::MmioRead) accesses.push_back("read " + effect.text);
      if (effect.kind == sim::EffectKind::MmioWritten) accesses.push_back("write " + effect.text);
    }
    return accesses;
  }
  // Counts the created events in the exit-boot-services group at exactly this task priority.
  // Matching the end of the text ignores whatever the record says before it, and the bool from
  // ends_with adds 0 or 1.
  size_t ExitBootServicesEvents(EFI_TPL tpl) {
    size_t count = 0;
    for (const std::string& text : Texts(sim::EffectKind::EventCreated))
      count += text.ends_with(" tpl " + std::to_string(tpl) + " group ExitBootServicesGroup");
    return count;
  }
  // Finds the descriptor whose half-open range holds the window's first byte. The result refers
  // into the map's own list. ASSERT macros cannot be used in a function that returns a value, so a
  // miss is recorded with ADD_FAILURE and the first descriptor is returned merely to have
  // something to refer to.
  const EFI_GCD_MEMORY_SPACE_DESCRIPTOR& WindowDescriptor() {
    for (const EFI_GCD_MEMORY_SPACE_DESCRIPTOR& d : platform_->Dxe()->Map().Descriptors())
      if (d.BaseAddress <= kWindowBase && kWindowBase < d.BaseAddress + d.Length) return d;
    ADD_FAILURE() << "no descriptor for the window";
    return platform_->Dxe()->Map().Descriptors().front();
  }
};

struct MappingCase {
  const char* name;
  std::vector<uint64_t> parts;
  uint64_t bios_region_base;
  uint8_t component_count;
  uint64_t mapped_base;
  std::optional<uint8_t> count_field = std::nullopt;  // as the descriptor writes it, when not the parts' number
};

class BiosMappingTest : public SpiControllerTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(BiosMappingTest, TheBiosRegionLiesBelowFourGiBByThePartsSizesAndIsPublished) {
  const MappingCase& c = GetParam();
  sim::PlatformServicesConfig config = Board();
  config.spi_controller->parts.clear();
  for (uint64_t bytes : c.parts) config.spi_controller->parts.push_back({{0xEF, 0x40, 0x18}, bytes});
  config.spi_controller->descriptor.regions[1] = sim::FlashRegionRange{c.bios_region_base, c.parts[0] - 1};
  config.spi_controller->descriptor.component_count_field = c.count_field;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(pcm::SpiBar, kSpiBar);
  EXPECT_EQ(pcm::FlashComponentCount, c.component_count);
  EXPECT_EQ(pcm::BiosRegionBase, c.bios_region_base);
  EXPECT_EQ(pcm::BiosMappedBase, c.mapped_base);
  EXPECT_EQ(Pcd32(kBiosMappedBaseSpace, kBiosMappedBaseToken), c.mapped_base);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BiosMappingTest,
    ::testing::Values(MappingCase{"one 16 MiB part", {16 * kMiB}, 0x500000, 0, 0xFF500000},
                      MappingCase{"two 8 MiB parts", {8 * kMiB, 8 * kMiB}, 0, 1, 0xFF000000},
                      MappingCase{"a 64 MiB and a 512 KiB part", {64 * kMiB, 512 << 10}, 0x1000, 1, 0xFBF81000},
                      // The base field's bits above 32 MiB count.
                      MappingCase{"a 64 MiB part, the BIOS from 48 MiB", {64 * kMiB}, 0x3000000, 0, 0xFF000000},
                      // Only a count of 1 adds the second part; the reserved 2 and 3 do not.
                      MappingCase{"two parts counted as three", {8 * kMiB, 8 * kMiB}, 0, 3, 0xFF800000, 3},
                      MappingCase{"two parts counted as two", {8 * kMiB, 8 * kMiB}, 0, 2, 0xFF800000, 2}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return std::to_string(info.index); });

// Record n: number, base, size, both-ways access.
std::vector<uint8_t> Record(uint8_t region, uint32_t base, uint32_t size, uint8_t read_write) {
  std::vector<uint8_t> bytes = {region};
  // Base and size go out low byte first, whatever the host's byte order: 0x3FF000 becomes 00 F0 3F
  // 00. A record is thus 1 + 4 + 4 + 1 = 10 bytes with no padding.
  for (uint32_t value : {base, size})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  bytes.push_back(read_write);
  return bytes;
}

TEST_F(SpiControllerTest, TheRegionTableHoldsTheRegionsInUseThenDescriptorRegionEightAsRegionFive) {
  sim::PlatformServicesConfig config = Board();
  sim::FlashDescriptorConfig& descriptor = config.spi_controller->descriptor;
  descriptor.regions[0] = sim::FlashRegionRange{0, 0xFFF};
  descriptor.regions[1] = sim::FlashRegionRange{0x1000, 0x3FFFFF};  // base 0x001, limit 0x3FF
  descriptor.regions[2] = sim::FlashRegionRange{0x400000, 0x7FFFFF};
  descriptor.regions[5] = sim::FlashRegionRange{0x800000, 0x8FFFFF};  // stands in for region 8
  descriptor.regions[8] = sim::FlashRegionRange{0xE00000, 0xFFFFFF};
  // Bit n stands for region n. Only region 1 is in both masks, so of the first three records only
  // its flag is 1; read access alone (region 0) or write access alone (region 2) gives 0. Record 5
  // is expected with 1 although neither mask has bit 5 or bit 8 set.
  descriptor.bios_read_access = 0b0011;   // regions 0 and 1
  descriptor.bios_write_access = 0b0110;  // regions 1 and 2
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(pcm::ExtraRegionBase, 0xE00000u);
  EXPECT_EQ(pcm::ExtraRegionLimit, 0xFFF000u);  // the limit block's address
  std::vector<uint8_t> expected;
  for (const std::vector<uint8_t>& record : {Record(0, 0, 0x1000, 0), Record(1, 0x1000, 0x3FF000, 1),
                                             Record(2, 0x400000, 0x400000, 0), Record(5, 0xE00000, 0xFFF000, 1)})
    expected.insert(expected.end(), record.begin(), record.end());
  // A 0xFF in the place of a region number ends the list. Four records take 40 bytes, so the end
  // mark is at offset 40 and the rest of the table must be zero; comparing the full table also
  // catches stray bytes behind the mark.
  expected.push_back(0xFF);
  expected.resize(pcm::kSpiRegionTableBytes, 0);
  EXPECT_EQ(std::vector<uint8_t>(pcm::SpiRegionTable, pcm::SpiRegionTable + pcm::kSpiRegionTableBytes), expected);
}

// Each descriptor word is selected with the control register's fields cleared, then read; the
// component and region 8 words twice, a field from each read. Region 8 lies above 32 MiB here,
// where its base field's high bits count.
TEST_F(SpiControllerTest, DescriptorWordsAreSelectedThenReadAndRegionEightAboveThirtyTwoMiBIsKept) {
  sim::PlatformServicesConfig config = Board();
  config.spi_controller->parts = {{{0xEF, 0x40, 0x1A}, 64 * kMiB}};
  config.spi_controller->descriptor.regions[1] = sim::FlashRegionRange{0x500000, 0x2FFFFFF};
  config.spi_controller->descriptor.regions[8] = sim::FlashRegionRange{0x3000000, 0x3FFFFFF};
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(pcm::ExtraRegionBase, 0x3000000u);
  EXPECT_EQ(pcm::ExtraRegionLimit, 0x3FFF000u);
  std::vector<std::string> window;
  for (const std::string& access : MmioAccesses())
    if (access.find("mmio 0xFE0100B") != std::string::npos) window.push_back(access);
  const std::string select = "write mmio 0xFE0100B4 32-bit ";
  EXPECT_EQ(
      window,
      (std::vector<std::string>{
          "read mmio 0xFE0100B4 32-bit 0x00000000", select + "0x00000004", "read mmio 0xFE0100B8 16-bit 0x0003",
          "read mmio 0xFE0100B4 32-bit 0x00000004", select + "0x00001000", "read mmio 0xFE0100B8 32-bit 0x000000F7",
          "read mmio 0xFE0100B8 32-bit 0x000000F7", "read mmio 0xFE0100B4 32-bit 0x00001000", select + "0x00FF2020",
          "read mmio 0xFE0100B8 32-bit 0x3FFF3000", "read mmio 0xFE0100B8 32-bit 0x3FFF3000"}));
  std::vector<uint8_t> extra = Record(5, 0x3000000, 0x3FFF000, 1);
  const uint8_t* records = pcm::SpiRegionTable;
  while (*records != 5 && *records != 0xFF) records += extra.size();
  EXPECT_EQ(std::vector<uint8_t>(records, records + extra.size()), extra);
}

// The window's pages take the attributes its first page has, not a fixed set, and a window
// whose size is no whole number of pages is rounded up to one.
TEST_F(SpiControllerTest, TheWindowKeepsItsOwnAttributesAndWholePages) {
  sim::PlatformServicesConfig config = Board();
  config.memory_space = FlashWindowMap(EFI_MEMORY_UC | EFI_MEMORY_WC | EFI_MEMORY_XP | EFI_MEMORY_RUNTIME);
  ASSERT_STATUS(EFI_SUCCESS, config.memory_space->SetAttributes(0xFF000000, 16 * kMiB, EFI_MEMORY_WC | EFI_MEMORY_XP));
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(Texts(sim::EffectKind::MemoryAttributesChanged),
            std::vector<std::string>{"0xFF300000+0xD00000 WC|XP|RUNTIME"});

  pcm::SpiWindowBase = kWindowBase + 0x123;
  pcm::SpiWindowSize = 0x1801;
  firmware_.Effects().Clear();
  EXPECT_STATUS(EFI_SUCCESS, pcm::SpiEventShutdown());  // the setup makes its event anew
  EXPECT_STATUS(EFI_SUCCESS, pcm::FlashWindowSetup());
  EXPECT_EQ(Texts(sim::EffectKind::MemoryAttributesChanged),
            std::vector<std::string>{"0xFF300000+0x2000 WC|XP|RUNTIME"});
}

TEST_F(SpiControllerTest, TheFlashWindowBecomesRuntimeMemoryAndTheSpiInterfaceIsFound) {
  ASSERT_STATUS(EFI_SUCCESS, Load(Board()));

  // Exactly one attribute change is allowed. The range ends at 4 GiB: 0xFF300000 + 0xD00000 =
  // 0x100000000.
  EXPECT_EQ(Texts(sim::EffectKind::MemoryAttributesChanged),
            std::vector<std::string>{"0xFF300000+0xD00000 UC|RUNTIME"});
  const EFI_GCD_MEMORY_SPACE_DESCRIPTOR& window = WindowDescriptor();
  // The descriptor must match the window exactly, which shows that the change did not spill over
  // to neighbouring addresses.
  EXPECT_EQ(window.BaseAddress, kWindowBase);
  EXPECT_EQ(window.Length, kWindowSize);
  EXPECT_EQ(window.Attributes, EFI_MEMORY_UC | EFI_MEMORY_RUNTIME);
  EXPECT_EQ(pcm::SpiWindowBase, kWindowBase);
  EXPECT_EQ(pcm::SpiWindowSize, kWindowSize);
  EXPECT_EQ(pcm::SpiAccess, platform_->SpiAccess()->Protocol());
  EXPECT_EQ(ExitBootServicesEvents(TPL_NOTIFY), 2u);  // this step's and the boot hooks'

  // The flag is checked on both sides of the call, so the change can be put down to the exit from
  // boot services and not to loading.
  EXPECT_FALSE(pcm::SpiBootServicesEnded);
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_TRUE(pcm::SpiBootServicesEnded);
}

// Reasons why the window cannot be marked as runtime memory: there are no services to ask, the
// window's capabilities lack the runtime attribute, or the map does not cover the window.
enum class UnmarkableWindow { NoDxeServices, NoRuntimeCapability, OutsideTheMap };

class UnmarkableWindowTest : public SpiControllerTest, public ::testing::WithParamInterface<UnmarkableWindow> {};

TEST_P(UnmarkableWindowTest, KeepsItsAttributesAndTheInterfaceIsStillFound) {
  sim::PlatformServicesConfig config = Board();
  switch (GetParam()) {
    case UnmarkableWindow::NoDxeServices: config.memory_space.reset(); break;
    case UnmarkableWindow::NoRuntimeCapability: config.memory_space = FlashWindowMap(EFI_MEMORY_UC); break;
    case UnmarkableWindow::OutsideTheMap: config.memory_space = sim::MemorySpaceMap(31); break;
  }
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_TRUE(Texts(sim::EffectKind::MemoryAttributesChanged).empty());
  // With a memory map present the services were found, so the missing attribute change is due to
  // the window itself. Without a map there is nothing to compare.
  if (config.memory_space) EXPECT_NE(pcm::DxeServices, nullptr);
  EXPECT_EQ(pcm::SpiAccess, platform_->SpiAccess()->Protocol());
  // The same count as on a board whose window can be marked: failing to mark it must not cut the
  // rest of the step short.
  EXPECT_EQ(ExitBootServicesEvents(TPL_NOTIFY), 2u);
}

INSTANTIATE_TEST_SUITE_P(Maps, UnmarkableWindowTest,
                         ::testing::Values(UnmarkableWindow::NoDxeServices, UnmarkableWindow::NoRuntimeCapability,
                                           UnmarkableWindow::OutsideTheMap));

TEST_F(SpiControllerTest, InsideSmmTheControllerIsReadButNoAttributeInterfaceOrEventIsTouched) {
  sim::PlatformServicesConfig config = Board();
  config.smm = sim::SmmPresence::DriverInsideSmm;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(Pcd32(kBiosMappedBaseSpace, kBiosMappedBaseToken), 0xFF500000u);
  EXPECT_EQ(pcm::SpiRegionTable[0], 0);  // region 0's record
  EXPECT_TRUE(Texts(sim::EffectKind::MemoryAttributesChanged).empty());
  EXPECT_EQ(pcm::SpiAccess, nullptr);
  EXPECT_EQ(pcm::SpiExitBootServicesEvent.Event(), nullptr);
  EXPECT_EQ(ExitBootServicesEvents(TPL_NOTIFY), 0u);
  sim::SmmCode entry(firmware_, sim::SmmCode::Kind::EntryPoint, "the driver's SMM entry point");
  EXPECT_STATUS(EFI_NOT_READY, pcm::FlashWindowSetup());
}

// What an absent function reads as, and an unassigned BAR: either would put the registers at
// an address where other things live.
enum class NoController { Absent, BarUnassigned };

class NoControllerTest : public SpiControllerTest, public ::testing::WithParamInterface<NoController> {};

TEST_P(NoControllerTest, NothingBehindTheBarIsTouchedAndNothingPublishedLocatedOrRegistered) {
  sim::PlatformServicesConfig config = Board();
  if (GetParam() == NoController::Absent) {
    config.spi_controller.reset();
    config.spi_access = sim::Arrival::Absent;
  } else {
    config.spi_controller->bar = 0;
  }
  config.pointer_registry = sim::Arrival::BeforeDriver;
  // An SPI access interface is there all the same: the step must not take it.
  sim::OpaqueInterface spi_access(SPI_ACCESS_PROTOCOL_GUID, std::vector<uint8_t>(sizeof(SPI_ACCESS_PROTOCOL)));
  // The platform is built by hand because the extra interface has to be installed between building
  // it and loading the driver. Clearing the effects just before the load leaves only the driver's
  // own accesses to judge.
  platform_ = std::make_unique<sim::PlatformServices>(firmware_, config);
  ASSERT_STATUS(EFI_SUCCESS, spi_access.Install(firmware_));
  firmware_.Effects().Clear();
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver(), RuntimeImage()));
  SetPoolBaseline();

  std::vector<std::string> function_accesses;
  for (const std::string& access : MmioAccesses()) {
    if (access.starts_with("read mmio 0xFE200000")) continue;    // the probe's post code asks for the trace hub
    EXPECT_TRUE(access.starts_with("read mmio 0xE")) << access;  // configuration reads only
    // The prefix covers the 4 KiB configuration space of one function: bus 0, device 0x1F,
    // function 5 lies at 0x1F * 0x8000 + 5 * 0x1000 = 0xFD000 above the configuration base
    // 0xE0000000.
    if (access.find("mmio 0xE00FD") != std::string::npos) function_accesses.push_back(access);
  }
  // The vendor ID comes first. All ones mean that no function answers, and the driver must stop
  // after that single read; with a real ID it goes on to read the BAR and stops at its zero.
  EXPECT_EQ(function_accesses.front(), GetParam() == NoController::Absent ? "read mmio 0xE00FD000 16-bit 0xFFFF"
                                                                          : "read mmio 0xE00FD000 16-bit 0x8086");
  EXPECT_EQ(function_accesses.size(), GetParam() == NoController::Absent ? 1u : 2u);  // and the BAR
  EXPECT_EQ(pcm::SpiBar, 0u);
  EXPECT_EQ(Pcd32(kBiosMappedBaseSpace, kBiosMappedBaseToken), 0u);
  EXPECT_TRUE(Texts(sim::EffectKind::MemoryAttributesChanged).empty());
  EXPECT_EQ(pcm::SpiAccess, nullptr);
  EXPECT_EQ(pcm::SpiExitBootServicesEvent.Event(), nullptr);
  // These are the registrations of the other steps. The window base, the BAR and the SPI interface
  // slots must be missing, since this step gave up before it had values for them.
  EXPECT_EQ(platform_->Registry()->Calls(),
            (std::vector<std::string>{
                "register " + Address(&pcm::PointerRegistry), "register " + Address(&pcm::RuntimeServicesCopy),
                "register " + Address(&pcm::DataRegionAddress), "register " + Address(&pcm::BoardVolumeData),
                "register " + Address(&pcm::CurrentFlashDevice)}));

  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_EQ(platform_->Registry()->Calls().size(), 10u);  // the five withdrawn, nothing else
  EXPECT_TRUE(platform_->Registry()->Registered().empty());
}

INSTANTIATE_TEST_SUITE_P(Functions, NoControllerTest,
                         ::testing::Values(NoController::Absent, NoController::BarUnassigned));

TEST_F(SpiControllerTest, ShutdownWithdrawsExactlyWhatStartUpRegisteredInTheReverseOrderAndClosesTheEvent) {
  sim::PlatformServicesConfig config = Board();
  config.pointer_registry = sim::Arrival::BeforeDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config, RuntimeImage()));
  // The order matters as well as the content: the registry's own slot comes first and this step's
  // three slots last.
  const std::vector<std::string> registered = {"register " + Address(&pcm::PointerRegistry),
                                               "register " + Address(&pcm::RuntimeServicesCopy),
                                               "register " + Address(&pcm::DataRegionAddress),
                                               "register " + Address(&pcm::BoardVolumeData),
                                               "register " + Address(&pcm::CurrentFlashDevice),
                                               "register " + Address(&pcm::SpiWindowBase),
                                               "register " + Address(&pcm::SpiBar),
                                               "register " + Address(&pcm::SpiAccess)};
  EXPECT_EQ(platform_->Registry()->Calls(), registered);
  // Without this check the closed-event expectation after shutdown could pass for an event that
  // was never opened.
  ASSERT_TRUE(pcm::SpiExitBootServicesEvent.IsOpen());

  size_t open_events = firmware_.OpenEvents();
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  std::vector<std::string> expected = registered;
  // The steps are undone last to first, but the slots within one step keep their registration
  // order: the window base still precedes the BAR. The registry's own slot goes last, as the
  // others are withdrawn through it. The casts give the braced list a single element type.
  for (const void* slot :
       {static_cast<const void*>(&pcm::SpiWindowBase), static_cast<const void*>(&pcm::SpiBar),
        static_cast<const void*>(&pcm::SpiAccess), static_cast<const void*>(&pcm::CurrentFlashDevice),
        static_cast<const void*>(&pcm::RuntimeServicesCopy), static_cast<const void*>(&pcm::DataRegionAddress),
        static_cast<const void*>(&pcm::BoardVolumeData), static_cast<const void*>(&pcm::PointerRegistry)})
    expected.push_back("unregister " + Address(slot));
  EXPECT_EQ(platform_->Registry()->Calls(), expected);
  EXPECT_FALSE(pcm::SpiExitBootServicesEvent.IsOpen());
  // With the watched protocol's, the flash regions', the boot hook's and ready-to-lock's events.
  EXPECT_EQ(firmware_.OpenEvents(), open_events - 5);

  EXPECT_STATUS(EFI_SUCCESS, Shutdown());  // nothing is withdrawn or closed twice
  EXPECT_EQ(platform_->Registry()->Calls(), expected);
}

}  // namespace
}  // namespace flash_test
