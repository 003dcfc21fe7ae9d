// The probe: a UEFI application that U-Boot starts from the test disk. It loads the driver
// image from the same disk, checks its registration, its console bindings and what it
// publishes for other modules through the firmware only, prints a verdict per check and ends
// QEMU with the overall verdict.
#include "component_names.h"
#include "console_scenario.h"
#include "driver_image.h"
#include "firmware.h"
#include "platform_services.h"
#include "qemu_exit.h"

constinit fwtest::Firmware fwtest::firmware = {};

extern "C" EFI_STATUS EFIAPI ProbeMain(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  using namespace fwtest;
  firmware = {image_handle, system_table, system_table->BootServices, system_table->RuntimeServices};
  // A slow run is cut off by the run script's time limit, not by a watchdog reset that would
  // look like a crash.
  firmware.boot->SetWatchdogTimer(0, 0, 0, nullptr);

  Report report;
  PrintLine(Text("probe: testing ").AddWide(kDriverFilePath).Add(" on ").AddWide(system_table->FirmwareVendor));
  LoadedDriver driver;
  if (LoadAndStartDriver(report, driver)) {
    FindDriverBindings(report, driver);
    CheckComponentNames(report, driver);
    CheckPublishedServices(report);
    RunConsoleScenario(report, driver);
  }
  report.Summary();
  QemuExit(report.AllPassed());
}
