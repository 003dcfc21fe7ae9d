// The driver's string package in the platform's HII database, with strings 21 to 23 replaced
// in every language by the identification texts of the firmware information region, read here
// from QEMU's flash.
#pragma once

#include "driver_image.h"

namespace fwtest {

void CheckFirmwareInfoStrings(Report& report, const LoadedDriver& driver);

}  // namespace fwtest
