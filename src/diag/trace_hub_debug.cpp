#include "diag/trace_hub_debug.h"

#include "build_settings.h"
#include "diag/syst_header.h"
#include "diag/trace_message.h"
#include "diag/trace_writer.h"
#include "lib/driver_state.h"
#include "lib/pool.h"

namespace pcm {

namespace {

constexpr UINT32 kLongestLength = 0xFFFF;

DRIVER_STATE constinit TraceWriterState TraceWriter = {};
// Set on the first message and kept for good, also when it is the sink: a failed allocation is
// not tried again.
DRIVER_STATE constinit TraceHandle* TraceDebugHandle = nullptr;

TraceHandle* TraceDebugHandleCreate() {
  const TraceParameters parameters = {TraceHubMaster, TraceHubChannel};
  TraceWriterInit(&TraceWriter, TracePlatformInit, nullptr);
  // Runtime-services memory, so that the handle outlives boot services; it is never given back.
  TraceHandle* handle = TraceHandleInit(&TraceWriter, PoolAllocRuntime(sizeof(TraceHandle)), &parameters);
  handle->tag = (handle->tag | kSysTOriginIsGuid) & ~kSysTUnitBits;
  handle->origin = TraceOriginGuid;
  return handle;
}

}  // namespace

void TraceHubDebugWrite(UINT32 severity, const CHAR8* text, UINT32 length) {
  if (TraceDebugHandle == nullptr) TraceDebugHandle = TraceDebugHandleCreate();
  UINT16 sent = static_cast<UINT16>(length < kLongestLength ? length : kLongestLength);
  TraceSendString(TraceDebugHandle, nullptr, kSysTSubtypeGenericString, severity, sent, text);
}

}  // namespace pcm
