// What the driver publishes for other firmware modules, checked from outside: the time-stamp
// counter frequency table, measured here on the machine's 8254, and the two shared interfaces.
#pragma once

#include "report.h"

namespace fwtest {

void CheckPublishedServices(Report& report);
// The published frequency against the probe's own measurement of the counter on the same 8254.
void CheckTscFrequencyAgrees(Report& report, UINT64 probe_hz);

}  // namespace fwtest
