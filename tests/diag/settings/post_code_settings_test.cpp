// Compiled into every build of the driver, whatever post code sinks it enables, and expects
// them: the port, CMOS and the trace hub, and whether reporting is enabled at all.
#include <gtest/gtest.h>

#include <algorithm>

#include "build_settings.h"
#include "diag/post_code.h"
#include "sim/text/hex_text.h"
#include "tests/diag/diagnostics_fixture.h"
#include "tests/support/boot_script_fixture.h"

namespace {

class PostCodeSettingsTest : public diag_test::DiagnosticsTest {};

TEST_F(PostCodeSettingsTest, OnlyTheSinksTheBuildEnablesGetTheCode) {
  Load({.trace_hub = true});
  pcm::PostCodeReport(0x41);
  if (pcm::PostCodeToTraceHub != 0) KeepTraceHandle();

  std::vector<std::string> ports = {"out port " + sim::HexNumber(pcm::PostCodePort, 4) + " 16-bit 0x0041"};
  if (pcm::PostCodeToCmos != 0) {
    ports.push_back("out port 0x0070 8-bit 0x73");
    ports.push_back("out port 0x0071 8-bit 0x41");
  }
  EXPECT_EQ(Effects({sim::EffectKind::PortWritten}), ports);
  EXPECT_EQ(Messages().size(), pcm::PostCodeToTraceHub != 0 ? 1u : 0u);
  if (pcm::PostCodeToTraceHub == 0)
    EXPECT_TRUE(Effects({sim::EffectKind::MmioRead, sim::EffectKind::MmioWritten}).empty());
}

TEST_F(PostCodeSettingsTest, ReportingIsEnabledExactlyByBit3OfThePropertyMask) {
  Load({});
  // 0x08: the bit the platform's property mask enables post codes with.
  EXPECT_EQ(pcm::PostCodeEnabled(), (pcm::PostCodePropertyMask & 0x08) != 0);
}

class ProbePostCodeSettingsTest : public boot_test::BootTest {};

// The flash part probe reports its code only in a build that enables reporting.
TEST_F(ProbePostCodeSettingsTest, TheProbeReportsOnlyWhenReportingIsEnabled) {
  ASSERT_STATUS(EFI_SUCCESS, Load(boot_test::ScriptBoard(sim::SmmPresence::None)));
  const std::string code = "port " + sim::HexNumber(pcm::PostCodePort, 4) + " 16-bit 0x0041";
  const std::vector<std::string> writes = Texts(sim::EffectKind::PortWritten);
  const auto reported = std::count(writes.begin(), writes.end(), code);
  if (pcm::PostCodeEnabled())
    EXPECT_GT(reported, 0);
  else
    EXPECT_EQ(reported, 0);
}

}  // namespace
