// Post codes: progress numbers for a technician's equipment. Each one goes to every sink the
// build enables: the post code port, CMOS through the index/data pair, the on-screen debug code
// and a text message on the trace hub.
#pragma once

#include "platform/types.h"

namespace pcm {

// Sends the code to the sinks and returns it unchanged. It does not ask PostCodeEnabled; its
// callers do.
UINT32 PostCodeReport(UINT32 code);

// Whether post code reporting is enabled: bit 3 of PostCodePropertyMask.
bool PostCodeEnabled();

// Writes `value` at `index` of an index/data port pair with interrupts masked, so that no
// interrupt handler can move the index between the two writes; the interrupt flag is left as it
// was found.
void PortPairWrite8(UINT8 index_port, UINT8 data_port, UINT8 index, UINT8 value);

}  // namespace pcm
