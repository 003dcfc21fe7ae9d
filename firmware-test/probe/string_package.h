// What became of the driver's string package on this firmware, seen through its HII database.
// The driver's packages hold SKIP2 blocks (four of the five); a database that refuses those
// refuses the driver's package list, and the driver's start-up then ends at its registration
// step, with nothing registered and no string set, while the consoles are still served. A
// database that takes them holds the list, and its strings read back as the driver built them.
#pragma once

#include "driver_image.h"
#include "report.h"

namespace fwtest {

void CheckStringPackage(Report& report, const LoadedDriver& driver);

}  // namespace fwtest
