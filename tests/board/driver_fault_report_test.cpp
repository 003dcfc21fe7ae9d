// A fault the driver takes while it runs, at an address the board does not back, ends the run
// with a report instead of ending fwsim: the loader refuses every board known to make one, so the
// board here is given its flash map address after loading, as no board file can give it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared_values.h"
#include "sim/board/board_file.h"
#include "sim/core/driver_fault.h"
#include "sim/core/linked_driver.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"

namespace {

using Json = nlohmann::ordered_json;
using testing::HasSubstr;
using testing::StartsWith;

constexpr uint64_t kUnbacked = 5;

// A serial console connected by the board's script, with the flash device map's address at 5.
sim::BoardDescription BoardWithMapAt5() {
  sim::BoardFileResult file = sim::ReadBoardText(
      "format = 1\n[platform.pcd]\n[[device]]\nkind = \"text\"\npath = \"PciRoot(0x0)/Pci(0x1F,0x0)/"
      "Acpi(PNP0501,0x0)\"\noffers = [\"input\", \"output\"]\n[[event]]\naction = \"connect_all\"\n",
      "fault.toml");
  EXPECT_TRUE(file.ok());
  std::vector<uint8_t> address(8);
  std::memcpy(address.data(), &kUnbacked, sizeof kUnbacked);
  file.board.platform.services.pcd->push_back({*shared_values::FlashMapAddress.space,
                                               shared_values::FlashMapAddress.number, sim::PcdDatabase::Type::U64,
                                               address});
  return std::move(file.board);
}

TEST(DriverFaultReport, TheRunEndsAtTheFaultAndReportsItsAddressAndTheDriversFunction) {
  fwsim::BoardRun run(BoardWithMapAt5());
  ASSERT_TRUE(run.DriverFault().has_value());
  const sim::DriverFault& fault = *run.DriverFault();
  EXPECT_TRUE(fault.in_driver);
  EXPECT_EQ(fault.address, kUnbacked);
  // Which of the map's functions reads it first depends on the build's inlining.
  EXPECT_THAT(fault.function, StartsWith("pcm::"));
  // The script's connection never ran: the driver's state is what the fault left.
  ASSERT_EQ(run.Steps().size(), 1u);
  EXPECT_FALSE(run.EntryStatus().has_value());

  const Json report = fwsim::Report(run, {});
  EXPECT_TRUE(fwsim::RunFailed(report));
  EXPECT_TRUE(report["driver"]["entry_status"].is_null());
  const Json& part = report["driver_fault"];
  EXPECT_EQ(part["text"], "the driver faulted at 0x0000000000000005 in " + fault.function);
  EXPECT_EQ(part["address"], "0x5");
  EXPECT_EQ(part["function"], fault.function);
  EXPECT_EQ(part["in_driver"], true);
  EXPECT_EQ(part["step"], "DriverEntry");
  const std::string text = fwsim::TextReport(report);
  EXPECT_THAT(text, HasSubstr("DriverEntry never returned"));
  EXPECT_THAT(text, HasSubstr("== Driver fault\n  the driver faulted at 0x0000000000000005 in " + fault.function +
                              ", in DriverEntry; nothing of the driver ran after it\n"));
  EXPECT_THAT(text, HasSubstr("\nResult: the driver faulted at 0x0000000000000005 in " + fault.function));
}

TEST(DriverFaultReport, ACleanRunHasNoFaultPart) {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard("desktop"));
  ASSERT_TRUE(file.ok());
  fwsim::BoardRun run(std::move(file.board));
  EXPECT_FALSE(run.DriverFault().has_value());
  EXPECT_FALSE(fwsim::Report(run, {}).contains("driver_fault"));
}

// Code of the simulator's own that faults while no driver code runs.
[[gnu::noinline]] void ReadUnbackedMemory() {
  volatile const uint8_t* unbacked = reinterpret_cast<volatile const uint8_t*>(0x10);
  static_cast<void>(*unbacked);
}

// The catcher on its own: a call that returns is no fault, and one that faults outside the
// driver's code is the simulator's, named by its function; the catcher serves again afterwards.
TEST(DriverFaultCatcher, TellsAFaultOutsideTheDriversCodeFromNone) {
  const sim::DriverImage driver = sim::LinkedDriver();
  bool ran = false;
  EXPECT_FALSE(sim::RunCatchingFaults(driver, [&] { ran = true; }).has_value());
  EXPECT_TRUE(ran);
  for (int i = 0; i < 2; ++i) {
    const std::optional<sim::DriverFault> fault = sim::RunCatchingFaults(driver, ReadUnbackedMemory);
    ASSERT_TRUE(fault.has_value());
    EXPECT_FALSE(fault->in_driver);
    EXPECT_EQ(fault->address, 0x10u);
    EXPECT_THAT(fault->function, HasSubstr("ReadUnbackedMemory"));
    EXPECT_THAT(fault->Text(), StartsWith("the simulator, with no code of the driver's running, faulted at "
                                          "0x0000000000000010 in "));
  }
}

}  // namespace
