// The second boot: the probe plays the platform U-Boot is not. Before the driver is loaded it
// installs a HOB list, a PCD database holding the platform's tokens, a SHA-256 hash protocol
// and an HII database that takes the driver's string package, next to the flash map and
// regions that run.sh put into QEMU's system flash. Afterwards it reads back, through those
// pieces and QEMU's device models, what the driver's start-up did with them.
#pragma once

#include "driver_image.h"
#include "spi_controller_checks.h"
#include "system_flash.h"

namespace fwtest {

void InstallPlatform(Report& report);

// The hardware as the driver will find it.
struct PlatformBefore {
  SpiControllerSnapshot spi_controller;
  FlashSnapshot flash;
};
PlatformBefore PreparePlatformHardware();

void CheckPlatformAfterStart(Report& report, const LoadedDriver& driver, const PlatformBefore& before);

}  // namespace fwtest
