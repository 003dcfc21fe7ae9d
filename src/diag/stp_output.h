// The packet writers a trace handle sends through: one per STP packet the message writer uses,
// either storing on the trace hub or discarding what they are given. (The hub's marked packet,
// D32MTS, is one no message of the driver starts with, so it has no writer.)
#pragma once

#include "platform/types.h"

namespace pcm {

struct TraceHandle;

struct TraceOutputOps {
  void (*write_d32_ts)(TraceHandle* handle, UINT32 value);
  void (*write_d8)(TraceHandle* handle, UINT8 value);
  void (*write_d16)(TraceHandle* handle, UINT16 value);
  void (*write_d32)(TraceHandle* handle, UINT32 value);
  void (*write_d64)(TraceHandle* handle, UINT64 value);
  void (*write_flag)(TraceHandle* handle);
};

// Each finds the handle's channel first, so every packet checks that the hub still answers; a
// packet for a hub that is gone is not stored.
void StpWriteD32Ts(TraceHandle* handle, UINT32 value);
void StpWriteD8(TraceHandle* handle, UINT8 value);
void StpWriteD16(TraceHandle* handle, UINT16 value);
void StpWriteD32(TraceHandle* handle, UINT32 value);
void StpWriteD64(TraceHandle* handle, UINT64 value);
void StpWriteFlag(TraceHandle* handle);

// The writers above, and writers that store nothing for a platform without a hub.
extern const TraceOutputOps kTraceHubOutput;
extern const TraceOutputOps kDiscardingOutput;

}  // namespace pcm
