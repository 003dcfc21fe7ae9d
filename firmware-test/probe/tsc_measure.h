// The probe's own measurement of the time-stamp counter against the 8254's channel 2: fifty
// times the window a start-up measurement takes, so that its own error stays far below the
// driver's.
#pragma once

#include "platform/types.h"

namespace fwtest {

UINT64 MeasureTscHz();

}  // namespace fwtest
