// The trace writer: one process-wide state that holds how messages are written and where their
// packets go, and the handles messages are sent on, each with its tag, origin, master and
// channel.
#pragma once

#include "diag/stp_output.h"
#include "platform/guid.h"
#include "platform/types.h"

namespace pcm {

struct TraceHandle;
struct ScatterEntry;
struct MessageDescriptor;

// What a handle is set up with.
struct TraceParameters {
  UINT32 master;
  UINT32 channel;
};

struct TraceWriterState {
  // Run on every handle as it is set up.
  void (*handle_hook)(TraceHandle* handle, const TraceParameters* parameters);
  // Writes one message laid out as a descriptor and the program that says what of it to send.
  void (*message_writer)(TraceHandle* handle, const ScatterEntry* program, const MessageDescriptor* descriptor);
  TraceOutputOps output;
};

struct TraceHandle {
  TraceWriterState* state;
  UINT32 tag;  // header bits 7 to 23 of every message sent on the handle
  EFI_GUID origin;
  UINT32 counter;  // numbers the messages whose tag asks for a counter
  UINT32 master;
  UINT32 channel;
};

// The handle given out when there is no memory for one: messages sent on it go nowhere.
extern TraceHandle TraceSinkHandle;

using TracePlatformHook = void (*)(TraceWriterState* state, const void* parameter);

// Clears the state, makes TraceScatterWrite its message writer and lets the platform hook fill
// in the rest.
void TraceWriterInit(TraceWriterState* state, TracePlatformHook platform_init, const void* parameter);

// The platform hook of this driver: packets go to the trace hub if one answers now, and are
// discarded for good otherwise. The choice is made once.
void TracePlatformInit(TraceWriterState* state, const void* parameter);

// A cleared handle in `memory` (tag 0, counter 0) linked to the state and set up by its handle
// hook; TraceSinkHandle when `memory` is null.
TraceHandle* TraceHandleInit(TraceWriterState* state, void* memory, const TraceParameters* parameters);

// The handle hook of this driver: master and channel from the parameters.
void TraceHandlePlatformInit(TraceHandle* handle, const TraceParameters* parameters);

}  // namespace pcm
