// A freshly loaded driver on a fresh simulated firmware, for tests of code that reaches the
// firmware through the driver's service pointers. Each test must give back all the pool it
// takes and break no firmware rule.
#pragma once

#include "sim/core/firmware.h"
#include "tests/support/simulated_firmware_test.h"

class DriverTest : public test_support::SimulatedFirmwareTest {
 protected:
  void SetUp() override {
    ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
    SetPoolBaseline();
  }
};
