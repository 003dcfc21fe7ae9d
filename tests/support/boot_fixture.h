// A driver loaded on a firmware with the platform services a test asks for: HOBs, tables, PCD,
// SMM, the pointer registry and the watched interface, before the driver or after it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/pi/platform_services.h"
#include "tests/support/simulated_firmware_test.h"

namespace boot_test {

class BootTest : public test_support::SimulatedFirmwareTest {
 protected:
  // Builds the platform, loads the driver, then brings in what arrives after it. The pool the
  // driver keeps for what it publishes becomes the baseline.
  EFI_STATUS Load(const sim::PlatformServicesConfig& config = {}, const sim::LoadOptions& options = {}) {
    Build(config);
    return Start(options);
  }

  // Load in two halves, for a test that changes the platform before the driver starts.
  void Build(const sim::PlatformServicesConfig& config) {
    platform_ = std::make_unique<sim::PlatformServices>(firmware_, config);
  }
  // A platform whose driver runs inside SMM loads it into SMRAM.
  EFI_STATUS Start(sim::LoadOptions options = {}) {
    options.in_smram = platform_->Config().smm == sim::SmmPresence::DriverInsideSmm;
    firmware_.Effects().Clear();
    EFI_STATUS status = firmware_.LoadDriver(sim::LinkedDriver(), options);
    SetPoolBaseline();
    EXPECT_STATUS(EFI_SUCCESS, platform_->DriverStarted());
    return status;
  }

  std::vector<std::string> Texts(sim::EffectKind kind) {
    std::vector<std::string> texts;
    for (const sim::Effect& effect : firmware_.Effects().OfKind(kind)) texts.push_back(effect.text);
    return texts;
  }

  std::unique_ptr<sim::PlatformServices> platform_;
};

}  // namespace boot_test
