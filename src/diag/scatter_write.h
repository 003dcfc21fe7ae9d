// The message writer: sends a message laid out by the builder as STP packets on the handle's
// channel, header first and FLAG last.
#pragma once

#include "diag/trace_message.h"

namespace pcm {

// The header as D32TS, then the program's items in their widths (a text by address in the
// widest packets that fit: D64s, then at most one D32, one D16 and one D8), then, when the
// handle's tag asks for a checksum, the complemented CRC-32 of every byte sent before it as a
// D32, and FLAG.
void TraceScatterWrite(TraceHandle* handle, const ScatterEntry* program, const MessageDescriptor* descriptor);

}  // namespace pcm
