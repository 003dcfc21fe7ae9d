// What the driver publishes for other firmware modules, checked from outside: the time-stamp
// counter frequency table, measured here on the machine's 8254, and the two shared interfaces.
#pragma once

#include "report.h"

namespace fwtest {

void CheckPublishedServices(Report& report);

}  // namespace fwtest
