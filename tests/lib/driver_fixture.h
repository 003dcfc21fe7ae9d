// A freshly loaded driver on a fresh simulated firmware, for tests of code that reaches the
// firmware through the driver's service pointers. Each test must give back all the pool it
// takes and break no firmware rule.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/status.h"
#include "sim/core/firmware.h"
#include "sim/text/status_text.h"

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sim::StatusName(firmware_.LoadDriver(sim::LinkedDriver())), "EFI_SUCCESS");
    pool_at_start_ = firmware_.LivePoolAllocations();
    faults_at_start_ = firmware_.Faults().size();
  }

  void TearDown() override {
    firmware_.StopFailingAllocations();
    EXPECT_EQ(firmware_.LivePoolAllocations(), pool_at_start_) << "pool buffers leaked";
    std::vector<std::string> faults = firmware_.Faults();
    for (size_t i = faults_at_start_; i < faults.size(); ++i) ADD_FAILURE() << "firmware fault: " << faults[i];
  }

  // For a test that breaks a firmware rule on purpose.
  void ForgiveFaults() { faults_at_start_ = firmware_.Faults().size(); }

  sim::Firmware firmware_;

 private:
  size_t pool_at_start_ = 0;
  size_t faults_at_start_ = 0;
};
