// The console bindings driven through the firmware: the console variables name some of the
// test devices, the firmware connects and disconnects each one, and after every step the probe
// compares the device lists, the tags and the driver's opens with what the step must leave.
#pragma once

#include "driver_image.h"

namespace fwtest {

void RunConsoleScenario(Report& report, const LoadedDriver& driver);

}  // namespace fwtest
