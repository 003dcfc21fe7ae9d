// What every test on the simulated firmware shares: statuses compared by name, and a teardown
// that holds the test to the rules of a clean boot: no firmware rule broken, and pool back
// where it stood once the fixture was set up.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/status.h"
#include "sim/core/firmware.h"
#include "sim/text/status_text.h"

// A failure reads "EFI_NOT_FOUND", not a large number.
#define EXPECT_STATUS(expected, actual) EXPECT_EQ(sim::StatusName(expected), sim::StatusName(actual))
#define ASSERT_STATUS(expected, actual) ASSERT_EQ(sim::StatusName(expected), sim::StatusName(actual))

namespace test_support {

class SimulatedFirmwareTest : public ::testing::Test {
 protected:
  void TearDown() override {
    firmware_.StopFailingAllocations();
    std::vector<std::string> faults = firmware_.Faults();
    for (size_t i = faults_forgiven_; i < faults.size(); ++i) ADD_FAILURE() << "firmware fault: " << faults[i];
    EXPECT_EQ(firmware_.LivePoolAllocations(), pool_baseline_) << "pool buffers leaked";
  }

  // For set-up that keeps pool on purpose (a loaded driver, devices): what the test itself
  // allocates from here on must be given back.
  void SetPoolBaseline() { pool_baseline_ = firmware_.LivePoolAllocations(); }
  // For memory the code under test keeps for good once it made it (a handle set up on first
  // use): that many more allocations may be live at the end.
  void KeepPool(size_t allocations) { pool_baseline_ += allocations; }
  // For a test that breaks a firmware rule on purpose: the faults so far are expected.
  void ForgiveFaults() { faults_forgiven_ = firmware_.Faults().size(); }

  sim::Firmware firmware_;

 private:
  size_t pool_baseline_ = 0;
  size_t faults_forgiven_ = 0;
};

}  // namespace test_support
