// The probe: a UEFI application that U-Boot starts from the test disk. It loads the driver
// image from the same disk, checks its registration, its console bindings, what it publishes
// for other modules, that it leaves an absent SPI controller alone and what became of its string
// package, through the firmware only, prints a verdict per check and ends QEMU with the overall
// verdict. Its second entry point plays the platform as well (platform_boot.h), for a boot on
// QEMU's system flash.
#include "component_names.h"
#include "console_scenario.h"
#include "driver_image.h"
#include "firmware.h"
#include "lib/firmware_tables.h"
#include "platform_boot.h"
#include "platform_services.h"
#include "qemu_exit.h"
#include "spi_controller_checks.h"
#include "string_package.h"

constinit fwtest::Firmware fwtest::firmware = {};

namespace {

using namespace fwtest;

void StartProbe(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table, const char* setting) {
  firmware = {image_handle, system_table, system_table->BootServices, system_table->RuntimeServices};
  // The driver's library, which the probe shares for its pool owner and protocol lookups,
  // reaches the boot services through its own pointer.
  pcm::BootServices = system_table->BootServices;
  // A slow run is cut off by the run script's time limit, not by a watchdog reset that would
  // look like a crash. A firmware without a watchdog has nothing to disable.
  static_cast<void>(firmware.boot->SetWatchdogTimer(0, 0, 0, nullptr));
  PrintLine(
      Text("probe: testing ").AddWide(kDriverFilePath).Add(" on ").AddWide(system_table->FirmwareVendor).Add(setting));
}

[[noreturn]] void EndProbe(Report& report) {
  report.Summary();
  QemuExit(report.AllPassed());
}

}  // namespace

// The firmware as it is.
extern "C" [[nodiscard]] EFI_STATUS EFIAPI ProbeMain(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  StartProbe(image_handle, system_table, "");
  Report report;
  LoadedDriver driver;
  SpiControllerSnapshot spi_controller = TakeSpiControllerSnapshot();
  if (LoadAndStartDriver(report, driver)) {
    FindDriverBindings(report, driver);
    CheckComponentNames(report, driver);
    CheckPublishedServices(report);
    CheckSpiControllerUntouched(report, spi_controller);
    CheckStringPackage(report, driver);
    RunConsoleScenario(report, driver);
  }
  EndProbe(report);
}

// The firmware with the platform's pieces that it lacks, installed by the probe.
extern "C" [[nodiscard]] EFI_STATUS EFIAPI PlatformProbeMain(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  StartProbe(image_handle, system_table, ", with the platform's HOB list, PCD, hash protocol, HII database and flash");
  Report report;
  InstallPlatform(report);
  LoadedDriver driver;
  const PlatformBefore before = PreparePlatformHardware();
  if (LoadAndStartDriver(report, driver)) {
    FindDriverBindings(report, driver);
    CheckPlatformAfterStart(report, driver, before);
  }
  EndProbe(report);
}
