// Identification of the generic SPI part by its SFDP tables: the size, erase block and flags
// it discovers, and the tables it refuses.
#include <gtest/gtest.h>

#include "flash/flash_device.h"
#include "flash/flash_part_identify.h"
#include "flash/sfdp.h"
#include "flash/spi_controller.h"
#include "tests/flash/flash_fixture.h"

namespace flash_test {
namespace {

// Refused cases leave out the last three fields, which are then zero; the test returns before it
// would compare them.
struct SfdpCase {
  const char* name;
  sim::SfdpFields fields;
  EFI_STATUS status;
  uint32_t device_size;
  uint8_t size_code;
  uint16_t block_count;
};

// Each case starts from the default fields and states only what it changes. A plain function
// pointer is enough because the lambdas capture nothing.
sim::SfdpFields With(void (*change)(sim::SfdpFields&)) {
  sim::SfdpFields fields;
  change(fields);
  return fields;
}

class SfdpTest : public FlashTest, public ::testing::WithParamInterface<SfdpCase> {
 protected:
  // The generic candidate with flags 0 to 2 set, for the discovery to clear 0 and 1.
  static sim::PlatformServicesConfig SfdpBoard(const sim::SfdpFields& fields) {
    sim::FlashPartCandidate generic = SfdpCandidate();
    // The erase block starts at 64 KiB, so the 4096 expected after a successful discovery must
    // come from the tables.
    generic.interface_params = sim::SpiParamsValue({.flags = {true, true, true, false}, .erase_block_size = 0x10000});
    sim::PlatformServicesConfig config = Board({generic});
    config.spi_controller->parts[0].sfdp = fields;
    return config;
  }
};

TEST_P(SfdpTest, TheGenericPartTakesWhatItsTablesSay) {
  const SfdpCase& c = GetParam();
  ASSERT_STATUS(EFI_SUCCESS, Load(SfdpBoard(c.fields)));
  EXPECT_EQ(SelectedToken(), sim::kSfdpFlashToken);  // found or not
  const pcm::FlashDevice* device = pcm::CurrentFlashDevice;
  ASSERT_NE(device, nullptr);
  const auto* params = static_cast<const pcm::SpiFlashParams*>(device->InterfaceParams);

  // Running discovery on a copy keeps the driver's own record as the load left it. The second run
  // is needed for its status, which the token cannot give.
  pcm::SpiFlashParams again = *params;
  EXPECT_STATUS(c.status, pcm::SfdpDiscover(&again));
  if (EFI_ERROR(c.status)) {
    EXPECT_EQ(pcm::FlashDeviceIdentify(), nullptr);
    return;
  }
  EXPECT_EQ(params->DeviceSize, c.device_size);
  EXPECT_EQ(params->EraseBlockSize, 4096u);
  EXPECT_EQ(params->OpaqueBytes[1], c.fields.erase_4k_opcode);
  // Flag 2 is not discovery's to change, so it must survive while 0 and 1 are cleared. The mask
  // leaves out the two flags checked next.
  EXPECT_EQ(params->Flags & (pcm::kSpiFlag0 | pcm::kSpiFlag1 | pcm::kSpiFlag2), pcm::kSpiFlag2);
  EXPECT_EQ((params->Flags & pcm::kSpiFlagWriteGranularity64) != 0, c.fields.write_granularity_64);
  // The flag is the inverse of the field: volatile protection leaves it clear.
  EXPECT_EQ((params->Flags & pcm::kSpiFlagNonVolatileStatus) != 0, !c.fields.volatile_status_protection);
  // In these cases the code is the size's power of two less 16: 2 MiB is 2^21 and gives 5, 16 MiB
  // is 2^24 and gives 8. The sizes from 512 MiB up give 0xFF.
  EXPECT_EQ(device->SizeCode, c.size_code);
  // The unit is 256 bytes, so 16 units make the 4 KiB erase block.
  EXPECT_EQ(+device->BlockSizeUnits, 16);
  EXPECT_EQ(+device->BlockCount, c.block_count);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SfdpTest,
    ::testing::Values(
        SfdpCase{"a 16 MiB part", {}, EFI_SUCCESS, 0x1000000, 8, 4096},
        SfdpCase{"density word 0x00FFFFFF", With([](sim::SfdpFields& f) { f.density_word = 0x00FFFFFF; }), EFI_SUCCESS,
                 0x200000, 5, 512},
        // The block count keeps its low 16 bits: 0x20000 blocks read as 0.
        SfdpCase{"2 to the 32 bits", With([](sim::SfdpFields& f) { f.density_word = 0x80000020; }), EFI_SUCCESS,
                 0x20000000, 0xFF, 0},
        SfdpCase{"2 to the 34 bits, the largest that fits",
                 With([](sim::SfdpFields& f) { f.density_word = 0x80000022; }), EFI_SUCCESS, 0x80000000, 0xFF, 0},
        SfdpCase{"volatile protection, small writes", With([](sim::SfdpFields& f) {
                   f.volatile_status_protection = true;
                   f.write_granularity_64 = false;
                   f.erase_4k_opcode = 0x21;
                 }),
                 EFI_SUCCESS, 0x1000000, 8, 4096},
        SfdpCase{"a sixteen-word table", With([](sim::SfdpFields& f) { f.basic_table_words = 16; }), EFI_SUCCESS,
                 0x1000000, 8, 4096},
        SfdpCase{"2 to the 35 bits does not fit", With([](sim::SfdpFields& f) { f.density_word = 0x80000023; }),
                 EFI_UNSUPPORTED},
        SfdpCase{"a power below one byte", With([](sim::SfdpFields& f) { f.density_word = 0x80000002; }),
                 EFI_UNSUPPORTED},
        // Seven bits or fewer, written as bits - 1, are below one byte as well.
        SfdpCase{"one bit", With([](sim::SfdpFields& f) { f.density_word = 0; }), EFI_UNSUPPORTED},
        SfdpCase{"seven bits", With([](sim::SfdpFields& f) { f.density_word = 6; }), EFI_UNSUPPORTED},
        // One byte is the smallest part, in either form; 4 KiB blocks count none of it.
        SfdpCase{"eight bits", With([](sim::SfdpFields& f) { f.density_word = 7; }), EFI_SUCCESS, 1, 0xFF, 0},
        SfdpCase{"2 to the 3 bits", With([](sim::SfdpFields& f) { f.density_word = 0x80000003; }), EFI_SUCCESS, 1, 0xFF,
                 0},
        SfdpCase{"no uniform 4 KiB erase", With([](sim::SfdpFields& f) { f.erase_sizes = 0b11; }), EFI_UNSUPPORTED},
        SfdpCase{"erase opcode 0xFF", With([](sim::SfdpFields& f) { f.erase_4k_opcode = 0xFF; }), EFI_UNSUPPORTED},
        SfdpCase{"no signature", With([](sim::SfdpFields& f) { f.signature = 0x50444654; }), EFI_UNSUPPORTED},
        SfdpCase{"a one-word basic table", With([](sim::SfdpFields& f) { f.basic_table_words = 1; }), EFI_UNSUPPORTED},
        // The module refuses a read past the 24-bit SFDP space.
        SfdpCase{"a table at the end of the space", With([](sim::SfdpFields& f) { f.basic_table_address = 0xFFFFF0; }),
                 EFI_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<SfdpCase>& info) { return std::to_string(info.index); });

TEST_F(SfdpTest, DiscoveryReadsTheHeadersThenAtMostNineWordsOfTheBasicTable) {
  ASSERT_STATUS(EFI_SUCCESS, Load(SfdpBoard(With([](sim::SfdpFields& f) { f.basic_table_words = 16; }))));
  // The 16 bytes are the 8-byte SFDP header and the first 8-byte parameter header. The table has
  // 16 words, yet 9 words of 4 bytes, 36 in all, are read. The whole list is compared, so a
  // further SPI command during the load would fail the test.
  EXPECT_EQ(Texts(sim::EffectKind::SpiCommand), (std::vector<std::string>{"component 0 read SFDP 0x000000 16 bytes",
                                                                          "component 0 read SFDP 0x000030 36 bytes"}));
}

TEST_F(SfdpTest, APartWithoutSfdpIsNotTakenForTheGenericPart) {
  sim::PlatformServicesConfig config = Board();
  config.spi_controller->parts[0].sfdp.reset();
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  // Discovery gives up after the headers: with no SFDP to recognize, it has no table address to
  // follow.
  EXPECT_EQ(Texts(sim::EffectKind::SpiCommand), std::vector<std::string>{"component 0 read SFDP 0x000000 16 bytes"});
  EXPECT_EQ(pcm::FlashDeviceIdentify(), nullptr);
}

}  // namespace
}  // namespace flash_test
