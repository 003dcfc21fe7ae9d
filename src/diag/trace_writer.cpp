/*
 * Sets up message tracing in two stages: TraceWriterInit prepares the shared state and a platform
 * hook picks its output, then TraceHandleInit ties caller-supplied memory to that state. The state
 * has to be ready first, because handle set-up calls the handle_hook stored in it. Handles keep a
 * pointer to the state, so it must outlive them.
 */
#include "diag/trace_writer.h"

#include "diag/scatter_write.h"
#include "diag/trace_hub.h"
#include "lib/driver_state.h"
#include "lib/mem.h"

namespace pcm {

namespace {

// A channel that exists on no hub's master: only whether the hub answers matters.
constexpr UINT16 kPresenceTestMaster = 0xFF;
constexpr UINT16 kPresenceTestChannel = 0xFF;

}  // namespace

DRIVER_STATE constinit TraceHandle TraceSinkHandle = {};

void TraceWriterInit(TraceWriterState* state, TracePlatformHook platform_init, const void* parameter) {
  MemZero(state, sizeof *state);
  state->message_writer = TraceScatterWrite;
  // Runs last: clearing the state after this call would erase the handle_hook and output it fills
  // in.
  platform_init(state, parameter);
}

void TracePlatformInit(TraceWriterState* state, const void*) {
  state->handle_hook = TraceHandlePlatformInit;
  UINT32 unused_address = 0;
  bool present = !EFI_ERROR(TraceHubChannelAddress(kPresenceTestMaster, kPresenceTestChannel, &unused_address));
  state->output = present ? kTraceHubOutput : kDiscardingOutput;
}

TraceHandle* TraceHandleInit(TraceWriterState* state, void* memory, const TraceParameters* parameters) {
  if (memory == nullptr) return &TraceSinkHandle;
  MemZero(memory, sizeof(TraceHandle));
  auto* handle = static_cast<TraceHandle*>(memory);
  handle->state = state;
  state->handle_hook(handle, parameters);
  return handle;
}

void TraceHandlePlatformInit(TraceHandle* handle, const TraceParameters* parameters) {
  handle->master = parameters->master;
  handle->channel = parameters->channel;
}

}  // namespace pcm
