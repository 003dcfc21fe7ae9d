// The probe: a UEFI application that U-Boot starts from the test disk. It loads the driver
// image from the same disk, checks its registration, its console bindings and what it
// publishes for other modules through the firmware only, prints a verdict per check and ends
// QEMU with the overall verdict.
#include "component_names.h"
#include "console_scenario.h"
#include "driver_image.h"
#include "firmware.h"
#include "lib/firmware_tables.h"
#include "platform_services.h"
#include "qemu_exit.h"
#include "spi_controller_checks.h"

constinit fwtest::Firmware fwtest::firmware = {};

extern "C" [[nodiscard]] EFI_STATUS EFIAPI ProbeMain(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  using namespace fwtest;
  firmware = {image_handle, system_table, system_table->BootServices, system_table->RuntimeServices};
  // The driver's library, which the probe shares for its pool owner and protocol lookups,
  // reaches the boot services through its own pointer.
  pcm::BootServices = system_table->BootServices;
  // A slow run is cut off by the run script's time limit, not by a watchdog reset that would
  // look like a crash. A firmware without a watchdog has nothing to disable.
  static_cast<void>(firmware.boot->SetWatchdogTimer(0, 0, 0, nullptr));

  Report report;
  PrintLine(Text("probe: testing ").AddWide(kDriverFilePath).Add(" on ").AddWide(system_table->FirmwareVendor));
  LoadedDriver driver;
  SpiControllerSnapshot spi_controller = TakeSpiControllerSnapshot();
  if (LoadAndStartDriver(report, driver)) {
    FindDriverBindings(report, driver);
    CheckComponentNames(report, driver);
    CheckPublishedServices(report);
    CheckSpiControllerUntouched(report, spi_controller);
    RunConsoleScenario(report, driver);
  }
  report.Summary();
  QemuExit(report.AllPassed());
}
