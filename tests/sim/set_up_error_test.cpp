// A board's or a test's set-up mistakes: every model refuses what it cannot be by throwing a
// SetUpError that names the mistake, and the error says whether the driver had run by then.
#include "sim/core/set_up_error.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

uint8_t entry_state[1];
EFI_STATUS EFIAPI EntryThatFails(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_DEVICE_ERROR; }

// Once the driver has run, what went wrong may be its doing: even an entry point that failed
// (and was unloaded) has run.
TEST_F(FirmwareTest, ASetUpErrorSaysWhetherTheDriverHadRun) {
  auto driver_had_run = [] {
    try {
      sim::RequireSetUp(EFI_OUT_OF_RESOURCES, "a model");
    } catch (const sim::SetUpError& error) {
      EXPECT_STREQ(error.what(), "a model: EFI_OUT_OF_RESOURCES");
      return error.DriverHadRun();
    }
    ADD_FAILURE() << "a failed set-up call was not thrown";
    return false;
  };
  EXPECT_FALSE(driver_had_run());
  EXPECT_STATUS(EFI_DEVICE_ERROR,
                firmware_.LoadDriver({EntryThatFails, entry_state, entry_state + sizeof entry_state}));
  EXPECT_TRUE(driver_had_run());
  {
    sim::Firmware next_boot;
    EXPECT_FALSE(driver_had_run()) << "the live firmware is the one that counts";
  }
  EXPECT_TRUE(driver_had_run());
}

}  // namespace
}  // namespace sim_test
