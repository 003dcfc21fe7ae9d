// The walk over candidate parts: the remembered token first, the special tokens stepped over,
// the generic SFDP part last; each probe's command sequence; candidates that cannot answer.
#include <gtest/gtest.h>

#include "flash/flash_device.h"
#include "flash/flash_part_identify.h"
#include "flash/spi_controller.h"
#include "sim/text/hex_text.h"
#include "tests/flash/flash_fixture.h"

namespace flash_test {
namespace {

// ParallelProbeTest picks out this part's traffic by the text prefix "mmio 0xFFF", so a base
// outside that range needs the filter changed with it.
constexpr uint64_t kPartBase = 0xFFF00000;
constexpr uint16_t kPartId = 0x22DA;
constexpr uint32_t kSpiPartId = 0xEF4018;  // the default SPI part's three ID bytes

// Interface type 1 and an ID address are enough for a one-cycle probe, which sends its commands to
// the same address it reads the ID from. The two command addresses are left out.
sim::FlashPartCandidate OneCycleCandidate(UINTN token, uint64_t id_address = kPartBase) {
  sim::FlashPartCandidate candidate{token, 1, kPartId};
  candidate.interface_params = sim::ParallelParamsValue({id_address});
  return candidate;
}

// The size of 0x1000 equals the spacing of the bases in WalkTest, so its parts lie side by side
// without overlapping.
sim::ParallelFlashConfig OneCyclePart(uint64_t base = kPartBase, uint16_t identification = kPartId) {
  sim::ParallelFlashConfig part;
  part.command_set = sim::ParallelFlashConfig::CommandSet::OneCycle;
  part.base = base;
  part.size = 0x1000;
  part.identification = identification;
  return part;
}

// Loading the driver runs the walk, and the simulator records the bus accesses as lines of text.
// These helpers work out from those lines which candidates were probed, so a test needs no hook
// inside the driver.
class FlashIdentifyTest : public FlashTest {
 protected:
  // The parallel candidates probed, in order, from their identification reads.
  std::vector<UINTN> ProbedTokens(const std::vector<sim::FlashPartCandidate>& candidates) {
    std::vector<UINTN> tokens;
    // Reads are the outer loop, so the tokens come out in bus order, not list order. Two
    // candidates with the same ID address would both be listed for one read, so each candidate
    // needs an address of its own.
    for (const std::string& read : Texts(sim::EffectKind::MmioRead)) {
      for (const sim::FlashPartCandidate& c : candidates) {
        if (c.interface_type != 1) continue;
        uint64_t id_address = 0;
        // The ID address is the little-endian quadword in bytes 4 to 11, so the value must have at
        // least 12 bytes. Widening to uint64_t comes before the shift because the last byte moves
        // by 56 bits, more than an int holds.
        for (int i = 0; i < 8; ++i) id_address |= uint64_t{c.interface_params[4 + i]} << (8 * i);
        // For 0xFFF01000 the text sought is "mmio 0xFFF01000 16-bit". The value read is not looked
        // at, so a probe that met the wrong ID counts as well.
        if (read.starts_with("mmio " + sim::HexNumber(id_address, 8) + " 16-bit")) tokens.push_back(c.token);
      }
    }
    return tokens;
  }
  bool SfdpRead() {
    // Discovery begins with an SFDP read, so one such command shows that the walk reached the
    // generic part, whether or not the part was then accepted.
    for (const std::string& command : Texts(sim::EffectKind::SpiCommand))
      if (command.find("read SFDP") != std::string::npos) return true;
    return false;
  }
};

struct WalkCase {
  const char* name;
  std::vector<std::pair<UINTN, bool>> candidates;  // token, answers
  // With 0 no token is remembered, and the walk starts at the first candidate.
  uint32_t remembered;
  // Parallel tokens only: the generic part leaves no parallel ID read and is checked through
  // generic_probed.
  std::vector<UINTN> probed;
  bool generic_probed;
  uint32_t chosen;
};

class WalkTest : public FlashIdentifyTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, ProbesCandidatesInTheirOrderAndRecordsTheOneThatAnswers) {
  const WalkCase& c = GetParam();
  // A part of its own for each candidate, so that the reads tell which candidate was probed.
  std::vector<sim::FlashPartCandidate> candidates;
  std::vector<sim::ParallelFlashConfig> parts;
  for (const auto& [token, answers] : c.candidates) {
    // The count is taken before this candidate's part is added: the first part gets 0xFFF00000,
    // the second 0xFFF01000.
    uint64_t base = kPartBase + 0x1000 * parts.size();
    candidates.push_back(OneCycleCandidate(token, base));
    // A candidate that must fail still gets a part at its address, holding another ID. The
    // complement is computed as an int and cut back to 16 bits: 0x22DA gives 0xDD25.
    parts.push_back(OneCyclePart(base, answers ? kPartId : static_cast<uint16_t>(~kPartId)));
  }
  sim::PlatformServicesConfig config = Board(candidates, c.remembered);
  config.parallel_flash = parts;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(ProbedTokens(candidates), c.probed);
  EXPECT_EQ(SfdpRead(), c.generic_probed);
  EXPECT_EQ(SelectedToken(), c.chosen);
  ASSERT_NE(pcm::CurrentFlashDevice, nullptr);
  // The listed candidates are all type 1 and the generic part is type 3. The unary plus hands the
  // macro a promoted copy instead of a reference to the field.
  EXPECT_EQ(+pcm::CurrentFlashDevice->InterfaceType, c.chosen == sim::kSfdpFlashToken ? 3u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, WalkTest,
    ::testing::Values(
        WalkCase{"remembered token first, written back", {{0x10, true}, {0x20, true}}, 0x20, {0x20}, false, 0x20},
        // A remembered part that no longer answers does not hide the parts before it.
        WalkCase{"the remembered token, then the others from the first",
                 {{0x10, true}, {0x20, false}, {0x30, false}},
                 0x20,
                 {0x20, 0x10},
                 false,
                 0x10},
        WalkCase{"the remembered token is not tried twice",
                 {{0x10, false}, {0x20, false}, {0x30, true}},
                 0x20,
                 {0x20, 0x10, 0x30},
                 false,
                 0x30},
        WalkCase{"none answers after the remembered token",
                 {{0x10, false}, {0x20, false}},
                 0x20,
                 {0x20, 0x10},
                 true,
                 sim::kSfdpFlashToken},
        // The generic part's token is recorded when nothing answered, too: every candidate
        // comes before it again.
        WalkCase{"the generic token remembered",
                 {{0x10, false}, {0x20, true}},
                 sim::kSfdpFlashToken,
                 {0x10, 0x20},
                 false,
                 0x20},
        WalkCase{"the generic token remembered, nothing else answers",
                 {{0x10, false}},
                 sim::kSfdpFlashToken,
                 {0x10},
                 true,
                 sim::kSfdpFlashToken},
        // Neither a token the database lacks nor the selected token's own number is read.
        WalkCase{"a token the database lacks", {{0x10, false}, {0x20, true}}, 0x40, {0x10, 0x20}, false, 0x20},
        WalkCase{"the selected token's own number",
                 {{0x10, false}, {0x20, true}},
                 sim::kSelectedFlashToken,
                 {0x10, 0x20},
                 false,
                 0x20},
        WalkCase{
            "the second of three answers", {{0x10, false}, {0x20, true}, {0x30, true}}, 0, {0x10, 0x20}, false, 0x20},
        // In token order the generic part comes before the selected token here.
        WalkCase{"special tokens stepped over, generic last",
                 {{0x10, false}, {0x30000000, false}},
                 0,
                 {0x10, 0x30000000},
                 true,
                 sim::kSfdpFlashToken}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::to_string(info.index); });

TEST_F(FlashIdentifyTest, WhenNothingAnswersTheGenericTokenIsRecordedAndItsRecordStaysCurrent) {
  // The ID address lies 0x100 past the part's base, so the parallel probe finds no matching ID
  // there. Without SPI access the generic probe cannot answer either.
  sim::PlatformServicesConfig config = Board({OneCycleCandidate(0x10, kPartBase + 0x100)});
  config.spi_access = sim::Arrival::Absent;
  config.parallel_flash = {OneCyclePart()};
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(SelectedToken(), sim::kSfdpFlashToken);
  // The recorded token does not prove success, since a failed walk stores the generic token as
  // well. Identifying again returns null, while CurrentFlashDevice still points at the generic
  // part's record.
  EXPECT_EQ(pcm::FlashDeviceIdentify(), nullptr);
  ASSERT_NE(pcm::CurrentFlashDevice, nullptr);
  EXPECT_EQ(+pcm::CurrentFlashDevice->DeviceId, sim::kSfdpDeviceId);
}

struct ParallelCase {
  const char* name;
  sim::ParallelFlashConfig::CommandSet command_set;
  uint16_t device_id;
  std::vector<std::string> writes;
  std::string read;
  bool chosen;
};

class ParallelProbeTest : public FlashIdentifyTest, public ::testing::WithParamInterface<ParallelCase> {};

TEST_P(ParallelProbeTest, SendsItsIdentificationSequenceAndAlwaysTheExitCommand) {
  const ParallelCase& c = GetParam();
  bool three_cycle = c.command_set == sim::ParallelFlashConfig::CommandSet::ThreeCycle;
  // Type 0 stands for the three-cycle command set, type 1 for the one-cycle set.
  sim::FlashPartCandidate candidate{0x10, static_cast<uint8_t>(three_cycle ? 0 : 1), c.device_id};
  // The order is ID address, first command address, second command address. A one-cycle probe uses
  // the first alone, as kOneCycleWrites shows.
  candidate.interface_params = sim::ParallelParamsValue({kPartBase + 0x10, kPartBase + 0x555, kPartBase + 0x2AA});
  sim::ParallelFlashConfig part;
  part.command_set = c.command_set;
  part.base = kPartBase;
  part.identification = kPartId;
  // The ID sits away from the base, so the probe has to use the ID address from its parameters to
  // find it.
  part.id_offset = 0x10;
  sim::PlatformServicesConfig config = Board({candidate});
  config.parallel_flash = {part};
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  std::vector<std::string> part_writes, part_reads;
  // Only lines in the part's address range count; other MMIO during the load is dropped from both
  // lists.
  for (const std::string& text : Texts(sim::EffectKind::MmioWritten))
    if (text.starts_with("mmio 0xFFF")) part_writes.push_back(text);
  for (const std::string& text : Texts(sim::EffectKind::MmioRead))
    if (text.starts_with("mmio 0xFFF")) part_reads.push_back(text);
  EXPECT_EQ(part_writes, c.writes);
  EXPECT_EQ(part_reads, std::vector<std::string>{c.read});
  // A part left in ID mode would answer later array reads with ID data, so a rejected probe must
  // send the exit command too.
  EXPECT_EQ(platform_->ParallelFlash(0).CurrentMode(), sim::ParallelFlashPart::Mode::ReadArray);
  EXPECT_EQ(SelectedToken(), c.chosen ? 0x10u : sim::kSfdpFlashToken);
}

// 0xAA and 0x55 unlock the part, 0x90 enters ID mode and 0xF0 goes back to array reads. The lists
// are compared element by element, so the order counts.
const std::vector<std::string> kThreeCycleWrites = {"mmio 0xFFF00555 8-bit 0xAA", "mmio 0xFFF002AA 8-bit 0x55",
                                                    "mmio 0xFFF00555 8-bit 0x90", "mmio 0xFFF00555 8-bit 0xF0"};
const std::vector<std::string> kOneCycleWrites = {"mmio 0xFFF00010 8-bit 0x90", "mmio 0xFFF00010 8-bit 0xFF"};

// Matching and differing cases expect the same writes and the same read; only the choice changes.
// 0x22DB differs from the part's 0x22DA in the low byte and 0x12DA in the high byte, so both bytes
// have to take part in the comparison.
INSTANTIATE_TEST_SUITE_P(
    Parts, ParallelProbeTest,
    ::testing::Values(ParallelCase{"three-cycle, ID matches", sim::ParallelFlashConfig::CommandSet::ThreeCycle, kPartId,
                                   kThreeCycleWrites, "mmio 0xFFF00010 16-bit 0x22DA", true},
                      ParallelCase{"three-cycle, ID differs", sim::ParallelFlashConfig::CommandSet::ThreeCycle, 0x22DB,
                                   kThreeCycleWrites, "mmio 0xFFF00010 16-bit 0x22DA", false},
                      ParallelCase{"one-cycle, ID matches", sim::ParallelFlashConfig::CommandSet::OneCycle, kPartId,
                                   kOneCycleWrites, "mmio 0xFFF00010 16-bit 0x22DA", true},
                      ParallelCase{"one-cycle, ID differs", sim::ParallelFlashConfig::CommandSet::OneCycle, 0x12DA,
                                   kOneCycleWrites, "mmio 0xFFF00010 16-bit 0x22DA", false}),
    [](const ::testing::TestParamInfo<ParallelCase>& info) { return std::to_string(info.index); });

// The flash window of the platform's build.
constexpr uint64_t kWindowEnd = kWindowBase + kWindowSize;

struct ParallelAddressCase {
  const char* name;
  uint8_t interface_type;
  uint64_t id_address, first_command_address, second_command_address;
  size_t value_bytes;  // of the interface parameters
  bool probed;
};

class ParallelAddressTest : public FlashIdentifyTest, public ::testing::WithParamInterface<ParallelAddressCase> {};

// A parallel probe stores only where the platform's flash window lies, and only with every
// address its type uses given: a value too short for them, or an address that is 0 or outside
// the window, refuses the candidate without a store. Where the probe goes ahead, a part of the
// candidate's type answers at its addresses.
TEST_P(ParallelAddressTest, StoresOnlyInsideTheFlashWindowAndWithEveryAddressGiven) {
  const ParallelAddressCase& c = GetParam();
  sim::FlashPartCandidate candidate{0x10, c.interface_type, kPartId};
  candidate.interface_params =
      sim::ParallelParamsValue({c.id_address, c.first_command_address, c.second_command_address});
  candidate.interface_params.resize(c.value_bytes);
  sim::ParallelFlashConfig part;
  part.command_set = c.interface_type == 0 ? sim::ParallelFlashConfig::CommandSet::ThreeCycle
                                           : sim::ParallelFlashConfig::CommandSet::OneCycle;
  part.size = 0x1000;
  part.base = c.id_address & ~(part.size - 1);
  part.identification = kPartId;
  part.id_offset = c.id_address & (part.size - 1);
  part.first_command_offset = c.first_command_address & (part.size - 1);
  part.second_command_offset = c.second_command_address & (part.size - 1);
  sim::PlatformServicesConfig config = Board({candidate});
  config.parallel_flash = {part};
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  size_t byte_stores = 0;
  for (const std::string& text : Texts(sim::EffectKind::MmioWritten)) byte_stores += text.ends_with("8-bit 0x90");
  EXPECT_EQ(byte_stores, c.probed ? 1u : 0u);
  EXPECT_EQ(SelectedToken(), c.probed ? 0x10u : sim::kSfdpFlashToken);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ParallelAddressTest,
    ::testing::Values(
        ParallelAddressCase{"three-cycle", 0, kPartBase + 0x10, kPartBase + 0x555, kPartBase + 0x2AA, 0x1C, true},
        ParallelAddressCase{"three-cycle, a byte short", 0, kPartBase + 0x10, kPartBase + 0x555, kPartBase + 0x2AA,
                            0x1B, false},
        ParallelAddressCase{"three-cycle, no second command address", 0, kPartBase + 0x10, kPartBase + 0x555,
                            kPartBase + 0x2AA, 0x14, false},
        ParallelAddressCase{"three-cycle, ID address 0", 0, 0, kPartBase + 0x555, kPartBase + 0x2AA, 0x1C, false},
        ParallelAddressCase{"three-cycle, first command address 0", 0, kPartBase + 0x10, 0, kPartBase + 0x2AA, 0x1C,
                            false},
        ParallelAddressCase{"three-cycle, second command address 0", 0, kPartBase + 0x10, kPartBase + 0x555, 0, 0x1C,
                            false},
        ParallelAddressCase{"three-cycle, first command below the window", 0, kPartBase + 0x10, kWindowBase - 1,
                            kPartBase + 0x2AA, 0x1C, false},
        ParallelAddressCase{"three-cycle, second command past the window", 0, kPartBase + 0x10, kPartBase + 0x555,
                            kWindowEnd, 0x1C, false},
        ParallelAddressCase{"three-cycle, ID word across the window's end", 0, kWindowEnd - 1,
                            kWindowEnd - 0x1000 + 0x555, kWindowEnd - 0x1000 + 0x2AA, 0x1C, false},
        ParallelAddressCase{"three-cycle at the window's end", 0, kWindowEnd - 2, kWindowEnd - 0x1000 + 0x555,
                            kWindowEnd - 0x1000 + 0x2AA, 0x1C, true},
        ParallelAddressCase{"one-cycle, the ID address only", 1, kPartBase + 0x10, 0, 0, 0x0C, true},
        ParallelAddressCase{"one-cycle, a byte short", 1, kPartBase + 0x10, 0, 0, 0x0B, false},
        ParallelAddressCase{"one-cycle, ID address 0", 1, 0, 0, 0, 0x1C, false},
        ParallelAddressCase{"one-cycle, below the window", 1, kWindowBase - 2, 0, 0, 0x1C, false},
        ParallelAddressCase{"one-cycle at the window's base", 1, kWindowBase, 0, 0, 0x1C, true},
        ParallelAddressCase{"one-cycle, ID word across the window's end", 1, kWindowEnd - 1, 0, 0, 0x1C, false}),
    [](const ::testing::TestParamInfo<ParallelAddressCase>& info) { return std::to_string(info.index); });

TEST_F(FlashIdentifyTest, ANeverIdentifiedTypeIsBuiltThenRejectedAndAnUnknownTypeIsNotBuilt) {
  // The ID and the ID address are those of the part below, so a null result comes from the type
  // and not from a mismatch.
  sim::FlashPartCandidate unidentified{0x10, 2, kPartId, 0xCAFE, 0x100, 0x80};
  unidentified.interface_params = sim::ParallelParamsValue({kPartBase, kPartBase + 0x555, kPartBase + 0x2AA});
  unidentified.field1 = {1, 2, 3};
  sim::FlashPartCandidate unknown{0x20, 4, kPartId};
  unknown.interface_params = unidentified.interface_params;
  sim::PlatformServicesConfig config = Board({unidentified, unknown});
  config.parallel_flash = {OneCyclePart()};
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  // The load has already walked these candidates. Clearing its record limits the checks at the end
  // to the two direct calls.
  firmware_.Effects().Clear();

  EXPECT_EQ(pcm::FlashCandidateLoad(0x10), nullptr);
  const pcm::FlashDevice* device = pcm::CurrentFlashDevice;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(+device->InterfaceType, 2u);
  EXPECT_EQ(+device->CarriedWord, 0xCAFEu);
  EXPECT_EQ(device->SizeCode, 7);  // 0x100 × 0x80 × 256 bytes: 8 MiB
  EXPECT_EQ(device->DeviceField1[2], 3);
  EXPECT_EQ(static_cast<const pcm::MappedFlashParams*>(device->InterfaceParams)->FirstCommandAddress,
            kPartBase + 0x555);

  // Type 4 is turned down before the current record is touched, so the record built for 0x10 is
  // still in place.
  EXPECT_EQ(pcm::FlashCandidateLoad(0x20), nullptr);
  EXPECT_EQ(+pcm::CurrentFlashDevice->InterfaceType, 2u);  // not rebuilt
  EXPECT_TRUE(Texts(sim::EffectKind::MmioWritten).empty());
  EXPECT_TRUE(Texts(sim::EffectKind::MmioRead).empty());
}

TEST_F(FlashIdentifyTest, AShorterValueLeavesNothingOfTheCandidateBefore) {
  sim::FlashPartCandidate first{0x10, 0, 0x1111, 0, 0x100, 0x20};
  first.interface_params = sim::ParallelParamsValue({kPartBase + 0x100, kPartBase + 0x555, kPartBase + 0x2AA});
  sim::FlashPartCandidate second{0x20, 1, kPartId};
  second.interface_params = sim::ParallelParamsValue({kPartBase});
  second.interface_params.resize(12);  // the ID address only
  sim::PlatformServicesConfig config = Board({first, second});
  config.parallel_flash = {OneCyclePart()};
  for (sim::PlatformServicesConfig::PcdToken& token : *config.pcd)
    if (token.space == kDeviceInfoSpace && token.token == 0x20) token.value.resize(8);  // no block fields
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(SelectedToken(), 0x20u);
  const pcm::FlashDevice* device = pcm::CurrentFlashDevice;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(+device->BlockSizeUnits, 0);
  EXPECT_EQ(+device->BlockCount, 0);
  const auto* params = static_cast<const pcm::MappedFlashParams*>(device->InterfaceParams);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->IdAddress, kPartBase);
  EXPECT_EQ(params->FirstCommandAddress, 0u);
  EXPECT_EQ(params->SecondCommandAddress, 0u);
}

struct JedecCase {
  const char* name;
  uint32_t device_id;
  // Selects how many ID bytes are compared: 0 for three, 1 for one, 4 for four.
  uint8_t selector;
  bool chosen;
};

class JedecProbeTest : public FlashIdentifyTest, public ::testing::WithParamInterface<JedecCase> {};

TEST_P(JedecProbeTest, ComparesTheIdReadInTheSelectedForm) {
  const JedecCase& c = GetParam();
  sim::FlashPartCandidate candidate{0x10, 3, c.device_id};
  candidate.interface_params = sim::SpiParamsValue({.id_selector = c.selector});
  ASSERT_STATUS(EFI_SUCCESS, Load(Board({candidate})));
  EXPECT_EQ(SelectedToken(), c.chosen ? 0x10u : sim::kSfdpFlashToken);
}

// The first byte read is the most significant, so the same part gives 0xEF, 0xEF4018 or 0xEF4018FF
// depending on the form. In the last case the expected ID is 0, which an unread ID left at zero
// would equal if the failed read were ignored.
INSTANTIATE_TEST_SUITE_P(Ids, JedecProbeTest,
                         ::testing::Values(JedecCase{"three bytes", kSpiPartId, 0, true},
                                           JedecCase{"one byte", 0xEF, 1, true},
                                           JedecCase{"four bytes", 0xEF4018FF, 4, true},
                                           JedecCase{"another part", 0xEF4017, 0, false},
                                           // The module refuses selector 5: the ID stays unread and matches nothing.
                                           JedecCase{"unreadable ID against ID 0", 0, 5, false}),
                         [](const ::testing::TestParamInfo<JedecCase>& info) { return std::to_string(info.index); });

enum class NoSpiAccess { NoModule, ModuleAfterTheDriver, InsideSmm };

class NoSpiAccessTest : public FlashIdentifyTest, public ::testing::WithParamInterface<NoSpiAccess> {};

TEST_P(NoSpiAccessTest, SpiCandidatesFailAndAParallelOneAfterThemIsFound) {
  // This is the default SPI part's ID, so the candidate would be found if SPI access worked.
  sim::FlashPartCandidate spi{0x10, 3, kSpiPartId};
  spi.interface_params = sim::SpiParamsValue({});
  sim::PlatformServicesConfig config = Board({spi, OneCycleCandidate(0x20)});
  config.parallel_flash = {OneCyclePart()};
  switch (GetParam()) {
    case NoSpiAccess::NoModule: config.spi_access = sim::Arrival::Absent; break;
    // The walk runs while the driver loads, so a module that arrives afterwards is too late for
    // it.
    case NoSpiAccess::ModuleAfterTheDriver: config.spi_access = sim::Arrival::AfterDriver; break;
    case NoSpiAccess::InsideSmm: config.smm = sim::SmmPresence::DriverInsideSmm; break;
  }
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(pcm::SpiAccess, nullptr);
  EXPECT_TRUE(Texts(sim::EffectKind::SpiCommand).empty());
  // A candidate that cannot be reached does not end the walk; the next one is still probed.
  EXPECT_EQ(SelectedToken(), 0x20u);
}

INSTANTIATE_TEST_SUITE_P(Platforms, NoSpiAccessTest,
                         ::testing::Values(NoSpiAccess::NoModule, NoSpiAccess::ModuleAfterTheDriver,
                                           NoSpiAccess::InsideSmm));

}  // namespace
}  // namespace flash_test
