// The time-stamp counter frequency table: kept, taken from a HOB, or measured on the 8254.
#include "boot/tsc_frequency.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/tables/tsc_frequency.h"
#include "sim/text/hex_text.h"
#include "tests/support/boot_fixture.h"

namespace boot_test {
namespace {

std::vector<uint8_t> Le64(UINT64 value) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

class TscFrequencyTest : public BootTest {
 protected:
  // The published frequency; 0 when no table is installed.
  UINT64 PublishedHz() {
    EFI_SYSTEM_TABLE* st = firmware_.SystemTable();
    for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
      if (st->ConfigurationTable[i].VendorGuid == TSC_FREQUENCY_GUID)
        return *static_cast<UINT64*>(st->ConfigurationTable[i].VendorTable);
    return 0;
  }

  size_t TimerAccesses() {
    size_t accesses = 0;
    for (sim::EffectKind kind : {sim::EffectKind::PortRead, sim::EffectKind::PortWritten})
      for (const std::string& text : Texts(kind))
        accesses += text.starts_with("port 0x004") || text.starts_with("port 0x0061");
    return accesses;
  }
};

TEST_F(TscFrequencyTest, AnInstalledTableIsKeptAndNothingElseHappens) {
  sim::PlatformServicesConfig config;
  config.configuration_tables = {{TSC_FREQUENCY_GUID, Le64(1'800'000'000)}};
  config.hob_list = {{{TSC_FREQUENCY_GUID, Le64(2'400'000'000)}}};
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(PublishedHz(), 1'800'000'000u);
  EXPECT_EQ(TimerAccesses(), 0u);
  // Only the two shared interfaces took pool.
  EXPECT_EQ(firmware_.LivePoolAllocations(), 2u);
}

TEST_F(TscFrequencyTest, AHobsValueIsPublishedWithoutTouchingTheTimer) {
  sim::PlatformServicesConfig config;
  config.hob_list = {{{TSC_FREQUENCY_GUID, Le64(2'400'000'000)}}};
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(PublishedHz(), 2'400'000'000u);
  EXPECT_EQ(TimerAccesses(), 0u);
  EXPECT_EQ(Texts(sim::EffectKind::ConfigurationTableChanged), std::vector<std::string>{"added TscFrequency"});
}

TEST_F(TscFrequencyTest, AHobTooShortToHoldTheFrequencyIsPassedOverForAMeasurement) {
  sim::PlatformServicesConfig config;
  config.hob_list = {{{TSC_FREQUENCY_GUID, {}}}};  // a HOB of its 24-byte header alone
  config.tsc_hz = 2'000'000'000;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(PublishedHz(), 2'000'000'000u);
}

// The clock runs 1 us per port access; the 1193-clock count runs out between two reads of
// port 0x61 exactly 1 ms apart, so the counter ticks tsc_hz / 1000 times over the interval.
TEST_F(TscFrequencyTest, AMeasurementCountsTicksOverOneMillisecond) {
  for (UINT64 hz : {2'000'000'000ULL, 3'000'000'000ULL, 1'000'000'000ULL}) {
    SCOPED_TRACE(hz);
    sim::Firmware firmware;
    sim::PlatformServicesConfig config;
    config.tsc_hz = hz;
    sim::PlatformServices platform(firmware, config);
    UINT64 before = firmware.Hardware().TscRead();
    UINT64 measured = 0;
    ASSERT_STATUS(EFI_SUCCESS, pcm::TscMeasure(&measured));
    EXPECT_EQ(measured, hz);
    EXPECT_GT(firmware.Hardware().TscRead() - before, hz / 1000);
  }
}

TEST_F(TscFrequencyTest, AMeasurementProgramsChannelTwoAndRestoresItsToneMode) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  EXPECT_EQ(PublishedHz(), 2'500'000'000u);
  // Port 0x61 reads back with channel 2's output (bit 5) high: a square wave held by its gate.
  EXPECT_EQ(Texts(sim::EffectKind::PortWritten),
            (std::vector<std::string>{"port 0x0043 8-bit 0xE8", "port 0x0061 8-bit 0x21", "port 0x0043 8-bit 0xB0",
                                      "port 0x0042 8-bit 0xA9", "port 0x0042 8-bit 0x04", "port 0x0043 8-bit 0xB6",
                                      "port 0x0042 8-bit 0x00", "port 0x0042 8-bit 0x05", "port 0x0061 8-bit 0x20"}));
  EXPECT_EQ(firmware_.Pit().Status(2) & 0x3F, 0x36);
  EXPECT_EQ(firmware_.Pit().SystemControl(), 0x00);
  EXPECT_EQ(Texts(sim::EffectKind::InterruptFlagChanged), (std::vector<std::string>{"disabled", "enabled"}));
  EXPECT_TRUE(firmware_.Hardware().InterruptsEnabled());
}

// Channel 2's previous mode as its status shows it, for a mode other than the tone mode (0x36).
struct OtherMode {
  const char* name;
  uint8_t status;
};

void PrintTo(const OtherMode& mode, std::ostream* out) { *out << mode.name; }

class TscOtherModeTest : public TscFrequencyTest, public ::testing::WithParamInterface<OtherMode> {};

TEST_P(TscOtherModeTest, GetsOnlyItsModeBackAndPort61ItsBits) {
  const uint8_t status = GetParam().status;
  firmware_.Pit().Program(2, status, 0x20);
  firmware_.Pit().SetSystemControl(0x03);  // gate on, speaker on
  ASSERT_STATUS(EFI_SUCCESS, Load());
  std::vector<std::string> writes = Texts(sim::EffectKind::PortWritten);
  ASSERT_GE(writes.size(), 5u);
  EXPECT_EQ(writes[1], "port 0x0061 8-bit 0x21");  // speaker off, gate on
  EXPECT_EQ(
      std::vector<std::string>(writes.begin() + 5, writes.end()),
      (std::vector<std::string>{"port 0x0043 8-bit " + sim::HexNumber(status | 0x80, 2), "port 0x0061 8-bit 0x23"}));
  EXPECT_EQ(firmware_.Pit().Status(2) & 0x3F, status);
  EXPECT_EQ(firmware_.Pit().SystemControl(), 0x03);
}

// The tone mode is low-then-high access, mode 3 and binary counting together: one of them alone
// is not it.
INSTANTIATE_TEST_SUITE_P(Modes, TscOtherModeTest,
                         ::testing::Values(OtherMode{"LowByteRateGenerator", 0x14},
                                           OtherMode{"LowByteSquareWave", 0x16}, OtherMode{"BcdSquareWave", 0x37}),
                         [](const ::testing::TestParamInfo<OtherMode>& info) { return info.param.name; });

TEST_F(TscFrequencyTest, InterruptsDisabledBeforeStayDisabled) {
  firmware_.Hardware().SetInterruptsEnabled(false);
  ASSERT_STATUS(EFI_SUCCESS, Load());
  EXPECT_EQ(PublishedHz(), 2'500'000'000u);
  EXPECT_FALSE(firmware_.Hardware().InterruptsEnabled());
  EXPECT_TRUE(Texts(sim::EffectKind::InterruptFlagChanged).empty());
}

// A gated 8254 clock: channel 2 never reaches terminal count.
TEST_F(TscFrequencyTest, ATimerThatNeverRunsOutTimesOutAndPublishesNothing) {
  sim::PlatformServicesConfig config;
  config.pit_input_clock_hz = 0;
  firmware_.Pit().SetSystemControl(0x02);
  ASSERT_STATUS(EFI_SUCCESS, Load(config));

  EXPECT_EQ(PublishedHz(), 0u);
  EXPECT_TRUE(Texts(sim::EffectKind::ConfigurationTableChanged).empty());
  EXPECT_EQ(firmware_.LivePoolAllocations(), 2u);  // the frequency buffer went back
  std::vector<std::string> writes = Texts(sim::EffectKind::PortWritten);
  EXPECT_EQ(std::vector<std::string>(writes.end() - 4, writes.end()),
            (std::vector<std::string>{"port 0x0043 8-bit 0xB6", "port 0x0042 8-bit 0x00", "port 0x0042 8-bit 0x05",
                                      "port 0x0061 8-bit 0x22"}));
  EXPECT_EQ(firmware_.Pit().Status(2) & 0x3F, 0x36);
  EXPECT_EQ(firmware_.Pit().SystemControl(), 0x02);
  EXPECT_TRUE(firmware_.Hardware().InterruptsEnabled());
  // The wait is bounded: three reads before it, the polls, nothing after.
  EXPECT_EQ(Texts(sim::EffectKind::PortRead).size(), 3u + (1u << 17));

  firmware_.Effects().Clear();
  EXPECT_STATUS(EFI_TIMEOUT, pcm::TscFrequencyStartup(firmware_.DriverImageHandle(), firmware_.SystemTable()));
  EXPECT_EQ(firmware_.LivePoolAllocations(), 2u);
}

TEST_F(TscFrequencyTest, WithoutPoolTheTimerIsNotTouched) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallConfigurationTable(&TSC_FREQUENCY_GUID, nullptr));
  firmware_.Effects().Clear();
  firmware_.FailAllocationsAfter(0);
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, pcm::TscFrequencyStartup(firmware_.DriverImageHandle(), firmware_.SystemTable()));
  EXPECT_EQ(TimerAccesses(), 0u);
}

}  // namespace
}  // namespace boot_test
