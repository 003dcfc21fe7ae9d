// Text messages of the driver on the trace hub: SyS-T string messages from the driver's own
// origin, on the master and channel the build sets.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

namespace pcm {

// The origin every message of the driver names.
inline constexpr EFI_GUID TraceOriginGuid = {
    0x8F7E1A3A, 0x9657, 0x44F0, {0xB9, 0xE6, 0x4E, 0xF7, 0x4B, 0x22, 0xD5, 0x43}};

// Sends `length` bytes of `text` as a string message of `severity` (its low 3 bits); a length of
// 0 sends the text inline instead, its first 24 bytes at most. A message carries at most 0xFFFF
// bytes by length, so a longer text is cut there. The first call sets the writer up, and finds
// out once whether a hub answers; no error ever reaches the caller.
void TraceHubDebugWrite(UINT32 severity, const CHAR8* text, UINT32 length);

}  // namespace pcm
