// The time-stamp counter frequency, published once as a configuration table for every later
// component: an installed table is kept, else the value an earlier phase left in a HOB is
// published, else the counter is measured against the 8254's channel 2.
#pragma once

#include "platform/tables/system_table.h"

namespace pcm {

// The start-up step. EFI_TIMEOUT when a measurement was needed and the timer never ran out; then
// nothing is published.
[[nodiscard]] EFI_STATUS TscFrequencyStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

// Counts time-stamp ticks over 1193 clocks of the 8254 (1 ms) with interrupts off, and leaves
// the timer, port 0x61 and the interrupt flag as it found them. EFI_TIMEOUT when the timer
// output never rose within the poll limit; *hz is then unchanged.
[[nodiscard]] EFI_STATUS TscMeasure(UINT64* hz);

}  // namespace pcm
