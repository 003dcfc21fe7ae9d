// The flash hardware models: SFDP tables as JESD216 lays them out, the SPI controller's
// registers and descriptor window, the SPI access module, and parallel flash command sets.
#include <gtest/gtest.h>

#include "sim/hardware/parallel_flash_part.h"
#include "sim/hardware/sfdp_table.h"
#include "sim/hardware/spi_controller.h"
#include "sim/modules/spi_access.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

TEST(SfdpTable, HeadersAndBasicTableFollowJesd216) {
  std::vector<uint8_t> sfdp = sim::SfdpTable({}, 16 << 20);
  ASSERT_EQ(sfdp.size(), 0x30u + 36);
  EXPECT_EQ(Word(sfdp, 0), 0x50444653u);  // "SFDP"
  EXPECT_EQ(sfdp[4], 0);                  // revision 1.0
  EXPECT_EQ(sfdp[5], 1);
  EXPECT_EQ(sfdp[6], 0);     // one parameter header
  EXPECT_EQ(sfdp[7], 0xFF);  // legacy access protocol
  // The basic table's parameter header: ID 0xFF00, revision, 9 words at 0x000030.
  EXPECT_EQ(sfdp[8], 0x00);
  EXPECT_EQ(sfdp[11], 9);
  EXPECT_EQ(Word(sfdp, 12) & 0xFFFFFF, 0x30u);
  EXPECT_EQ(sfdp[15], 0xFF);
  // 4 KiB erase with 0x20, 64-byte writes, non-volatile protection, 3-byte addresses.
  EXPECT_EQ(Word(sfdp, 0x30), 0xFF8020E5u);
  EXPECT_EQ(Word(sfdp, 0x34), 0x07FFFFFFu);          // 128 Mbit - 1
  EXPECT_EQ(Word(sfdp, 0x30 + 4 * 7), 0x520F200Cu);  // 4 KiB 0x20, 32 KiB 0x52
  EXPECT_EQ(Word(sfdp, 0x30 + 4 * 8), 0x0000D810u);  // 64 KiB 0xD8
}

TEST(SfdpTable, DensitiesBeyondTwoGbitArePowersOfTwo) {
  EXPECT_EQ(sim::SfdpDensityWord(256 << 20), 0x7FFFFFFFu);  // 2 Gbit
  EXPECT_EQ(sim::SfdpDensityWord(512ULL << 20), 0x80000020u);
  EXPECT_EQ(sim::SfdpDensityWord(1 << 20), 0x007FFFFFu);
}

// The map's component count field says the parts' number less one, unless the board writes a
// value of its own there (as a descriptor with a reserved count); the parts stay as they are.
TEST(FlashDescriptorModel, TheComponentCountFieldIsThePartsOrWhatTheBoardWrote) {
  using Section = sim::FlashDescriptor::Section;
  EXPECT_EQ(sim::FlashDescriptor({}, {8 << 20}).Word(Section::Map, 1) >> 8 & 3, 0u);
  EXPECT_EQ(sim::FlashDescriptor({}, {8 << 20, 8 << 20}).Word(Section::Map, 1) >> 8 & 3, 1u);
  sim::FlashDescriptorConfig reserved;
  reserved.component_count_field = 3;
  sim::FlashDescriptor descriptor(reserved, {8 << 20, 8 << 20});
  EXPECT_EQ(descriptor.Word(Section::Map, 1) >> 8 & 3, 3u);
  EXPECT_EQ(descriptor.Word(Section::Component, 0) & 0xFF, 0x44u);
}

sim::SpiControllerConfig TwoParts() {
  sim::SpiControllerConfig config;
  config.parts = {sim::SpiFlashPartConfig{{0xEF, 0x40, 0x17}, 8 << 20},
                  sim::SpiFlashPartConfig{{0xC2, 0x20, 0x17}, 8 << 20, std::nullopt}};
  config.descriptor.regions[1] = sim::FlashRegionRange{0x200000, 0xFFFFFF};
  config.descriptor.regions[8] = sim::FlashRegionRange{0x100000, 0x1FFFFF};
  config.descriptor.bios_read_access = 0x0F;
  config.descriptor.bios_write_access = 0x0A;
  return config;
}

class SpiControllerModelTest : public FirmwareTest {
 protected:
  uint64_t Reg(uint64_t offset, unsigned width = 4) { return firmware_.Hardware().MmioRead(bar_ + offset, width); }
  void Select(uint32_t value) { firmware_.Hardware().MmioWrite(bar_ + 0xB4, 4, value); }

  const uint64_t bar_ = sim::SpiControllerConfig{}.bar;
  sim::SpiController controller_{firmware_.Hardware(), firmware_.PciExpress(), TwoParts()};
};

TEST_F(SpiControllerModelTest, ConfigurationSpaceNamesTheFunctionAndItsBar) {
  uint64_t function = firmware_.PciExpress().Base() + sim::PcieConfigSpace::Offset({0, 31, 5});
  EXPECT_EQ(firmware_.Hardware().MmioRead(function, 4), 0xA3248086u);
  EXPECT_EQ(firmware_.Hardware().MmioRead(function + 0x10, 4), bar_);
  EXPECT_EQ(firmware_.Hardware().MmioRead(function + 0x08, 4) >> 16, 0x0C80u);
  firmware_.Hardware().MmioWrite(function + 0x10, 4, 0xFFFFFFFF);  // BAR0 decodes the 4 KiB of registers
  EXPECT_EQ(firmware_.Hardware().MmioRead(function + 0x10, 4), 0xFFFFF000u);
}

TEST_F(SpiControllerModelTest, RegistersComeFromTheDescriptor) {
  EXPECT_EQ(Reg(0x50, 2), 0x0A0Fu);
  EXPECT_EQ(Reg(0x58), 0x0FFF0200u);                  // region 1: blocks 0x200 to 0xFFF
  EXPECT_EQ(Reg(0x54), 0x00007FFFu);                  // region 0 not in use
  EXPECT_EQ(Reg(0x6C), 0u);                           // beyond region 5
  firmware_.Hardware().MmioWrite(bar_ + 0x58, 4, 0);  // read-only
  EXPECT_EQ(Reg(0x58), 0x0FFF0200u);
}

TEST_F(SpiControllerModelTest, TheObservabilityWindowShowsTheSelectedWordReadAfterRead) {
  Select(0x0);
  EXPECT_EQ(Reg(0xB8), sim::FlashDescriptor::kSignature);
  Select(0x4);
  EXPECT_EQ(Reg(0xB8) >> 8 & 3, 1u);  // two parts
  Select(0x1000);
  EXPECT_EQ(Reg(0xB8) & 0xFF, 0x44u);  // 8 MiB and 8 MiB
  EXPECT_EQ(Reg(0xB8) & 0xFF, 0x44u);
  Select(0x00FF2020);
  EXPECT_EQ(Reg(0xB8), 0x01FF0100u);                     // region 8
  EXPECT_EQ(Reg(0xB4), 0x00002020u);                     // reserved bits read 0
  firmware_.Hardware().MmioWrite(bar_ + 0xB5, 1, 0x30);  // a byte of the control register
  EXPECT_EQ(Reg(0xB4), 0x00003020u);
  EXPECT_EQ(Reg(0xB8), controller_.Descriptor().Word(sim::FlashDescriptor::Section::Master, 8));
}

// Region 1, 14 MiB from 0x200000, appears as erased flash directly below 4 GiB: it reads as ones
// and ignores stores, and the address below it is no one's.
TEST_F(SpiControllerModelTest, TheBiosRegionIsDecodedBelowFourGiB) {
  sim::HardwareBus& bus = firmware_.Hardware();
  EXPECT_EQ(bus.MmioRead(0xFF200000, 4), 0xFFFFFFFFu);
  bus.MmioWrite(0xFFFFFFF0, 1, 0xAA);
  EXPECT_EQ(bus.MmioRead(0xFFFFFFF0, 1), 0xFFu);
  EXPECT_TRUE(firmware_.Faults().empty());
  bus.MmioRead(0xFF1FFFFC, 4);
  EXPECT_EQ(firmware_.Faults().size(), 1u);
  ForgiveFaults();
}

// The hardware sequencing status shows a valid descriptor read without an override strap, the
// BIOS flash primary region register mirrors region 1, and the observability control keeps only
// its section and index fields.
TEST_F(SpiControllerModelTest, StatusAndPrimaryRegionRegistersShowTheDescriptorTheControllerRead) {
  EXPECT_EQ(Reg(0x04, 2) & 0x6000, 0x6000u);  // FDV and FDOPSS
  EXPECT_EQ(Reg(0x04, 2) & ~0x6000u, 0u);     // no cycle done, failed or running
  firmware_.Hardware().MmioWrite(bar_ + 0x04, 2, 0);
  EXPECT_EQ(Reg(0x04, 2), 0x6000u);
  EXPECT_EQ(Reg(0x00), Reg(0x58));
  Select(0xFFFFFFFF);
  EXPECT_EQ(Reg(0xB4), 0x00007FFCu);
}

TEST_F(SpiControllerModelTest, TheAccessModuleReadsThePartsBehindTheController) {
  sim::SpiAccessModule module(controller_);
  ASSERT_STATUS(EFI_SUCCESS, module.Install(firmware_));
  SPI_ACCESS_PROTOCOL* spi = module.Protocol();
  UINT32 id = 0;
  EXPECT_STATUS(EFI_SUCCESS, spi->ReadJedecId(spi, 0, 0, &id));
  EXPECT_EQ(id, 0xEF4017u);
  EXPECT_STATUS(EFI_SUCCESS, spi->ReadJedecId(spi, 1, 2, &id));
  EXPECT_EQ(id, 0xC220u);
  EXPECT_STATUS(EFI_SUCCESS, spi->ReadJedecId(spi, 1, 4, &id));
  EXPECT_EQ(id, 0xC22017FFu);  // past its ID a part shifts out ones
  EXPECT_STATUS(EFI_INVALID_PARAMETER, spi->ReadJedecId(spi, 0, 5, &id));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, spi->ReadJedecId(spi, 2, 0, &id));
  EXPECT_EQ(id, 0xC22017FFu);

  UINT8 bytes[8] = {};
  EXPECT_STATUS(EFI_SUCCESS, spi->ReadSfdp(spi, 0, 0, 4, bytes));
  EXPECT_EQ(Word(std::vector<uint8_t>(bytes, bytes + 4), 0), 0x50444653u);
  EXPECT_STATUS(EFI_SUCCESS, spi->ReadSfdp(spi, 1, 0, 4, bytes));  // a part without SFDP
  EXPECT_EQ(Word(std::vector<uint8_t>(bytes, bytes + 4), 0), 0xFFFFFFFFu);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, spi->ReadSfdp(spi, 0, 0xFFFFFC, 8, bytes));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, spi->ReadSfdp(spi, 0, 0, 0, bytes));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, spi->ReadSfdp(spi, 0, 0, 4, nullptr));

  std::vector<std::string> commands;
  for (const sim::Effect& effect : firmware_.Effects().OfKind(sim::EffectKind::SpiCommand))
    commands.push_back(effect.text);
  EXPECT_EQ(commands,
            (std::vector<std::string>{"component 0 read JEDEC ID 0xEF4017", "component 1 read JEDEC ID 0xC220",
                                      "component 1 read JEDEC ID 0xC22017FF", "component 0 read SFDP 0x000000 4 bytes",
                                      "component 1 read SFDP 0x000000 4 bytes"}));

  auto provider = reinterpret_cast<EFI_STATUS(EFIAPI*)()>(spi->ProviderMembers[0]);
  EXPECT_STATUS(EFI_UNSUPPORTED, provider());
  EXPECT_EQ(firmware_.Faults().size(), 1u);
  ForgiveFaults();
}

class ParallelFlashTest : public FirmwareTest {
 protected:
  void Write(uint64_t offset, uint8_t command) { firmware_.Hardware().MmioWrite(kBase + offset, 1, command); }
  uint64_t Id() { return firmware_.Hardware().MmioRead(kBase + 0x10, 2); }

  static constexpr uint64_t kBase = 0xFFF00000;
  sim::ParallelFlashConfig Config(sim::ParallelFlashConfig::CommandSet set) {
    sim::ParallelFlashConfig config;
    config.command_set = set;
    config.id_offset = 0x10;
    return config;
  }
};

TEST_F(ParallelFlashTest, ThreeCycleEntryNeedsTheWholeUnlockSequence) {
  sim::ParallelFlashPart part(firmware_.Hardware(), Config(sim::ParallelFlashConfig::CommandSet::ThreeCycle));
  EXPECT_EQ(Id(), 0xFFFFu);  // the erased array
  Write(0x555, 0x90);        // no unlock
  EXPECT_EQ(part.CurrentMode(), sim::ParallelFlashPart::Mode::ReadArray);
  Write(0x555, 0xAA);
  Write(0x555, 0x55);  // at the wrong address
  Write(0x555, 0x90);
  EXPECT_EQ(part.CurrentMode(), sim::ParallelFlashPart::Mode::ReadArray);
  Write(0x555, 0xAA);
  Write(0x2AA, 0x55);
  firmware_.Hardware().MmioWrite(kBase + 0x555, 4, 0x90);  // wider than the part's bus
  EXPECT_EQ(part.CurrentMode(), sim::ParallelFlashPart::Mode::SecondUnlockSeen);
  Write(0x555, 0x90);
  EXPECT_EQ(Id(), 0x22DAu);
  EXPECT_EQ(firmware_.Hardware().MmioRead(kBase, 1), 0u);
  Write(0x000, 0xFF);  // not this set's exit
  EXPECT_EQ(part.CurrentMode(), sim::ParallelFlashPart::Mode::Identification);
  Write(0x123, 0xF0);
  EXPECT_EQ(part.CurrentMode(), sim::ParallelFlashPart::Mode::ReadArray);
}

TEST_F(ParallelFlashTest, OneCycleEntryAndExitAnywhere) {
  sim::ParallelFlashPart part(firmware_.Hardware(), Config(sim::ParallelFlashConfig::CommandSet::OneCycle));
  Write(0x40, 0x90);
  EXPECT_EQ(Id(), 0x22DAu);
  Write(0x40, 0xF0);  // not this set's exit
  EXPECT_EQ(part.CurrentMode(), sim::ParallelFlashPart::Mode::Identification);
  Write(0x80, 0xFF);
  EXPECT_EQ(part.CurrentMode(), sim::ParallelFlashPart::Mode::ReadArray);
  EXPECT_EQ(Id(), 0xFFFFu);
}

}  // namespace
}  // namespace sim_test
