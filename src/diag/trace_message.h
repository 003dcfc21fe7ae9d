// A SyS-T message as the builder lays it out: a descriptor holding every field a message can
// have, and a scatter program that tells the message writer which fields to send, in which
// packet width. Nothing is allocated: both live on the sender's stack, and a text sent by
// length goes out straight from the caller's buffer.
#pragma once

#include "diag/trace_writer.h"
#include "platform/guid.h"
#include "platform/types.h"

namespace pcm {

struct MessageDescriptor {
  UINT32 header;
  EFI_GUID origin;
  UINT32 counter;
  UINT8 location[16];  // the location record as the caller gave it
  UINT16 payload_length;
  UINT8 reserved[6];
  union {
    UINT8 text[24];        // inline form: the text itself
    const CHAR8* address;  // length form: where the text is
  } payload;
};
static_assert(offsetof(MessageDescriptor, counter) == 0x14);
static_assert(offsetof(MessageDescriptor, location) == 0x18);
static_assert(offsetof(MessageDescriptor, payload_length) == 0x28);
static_assert(offsetof(MessageDescriptor, payload) == 0x30);

// A location record: where a message comes from, as a 32-bit or a 64-bit address.
struct TraceLocation {
  UINT8 format;  // bit 0: the address is 64-bit
  UINT8 reserved[7];
  UINT64 address;
};
static_assert(sizeof(TraceLocation) == 16);
inline constexpr UINT8 kLocation64 = 0x01;

// One step of a scatter program: `count` items of `size_code` bytes (1, 2, 4 or 8) from the
// descriptor at `offset`; or, for kScatterByAddress, `count` bytes from the address stored
// there. kScatterEnd ends the program; other codes are skipped.
struct ScatterEntry {
  UINT8 size_code;
  UINT8 offset;
  UINT16 count;
};
static_assert(sizeof(ScatterEntry) == 4);
inline constexpr UINT8 kScatterByAddress = 0x10;
inline constexpr UINT8 kScatterEnd = 0xFF;

// The longest program: origin, counter, location format and address, length, text, end.
inline constexpr UINT64 kScatterProgramEntries = 7;
using ScatterProgram = ScatterEntry[kScatterProgramEntries];

// Sends a string message on the handle: with `length` 0 the text goes inline (its first 24 bytes
// at most, terminator included if it fits), otherwise exactly `length` bytes of it. `location`
// may be null. Nothing is sent on TraceSinkHandle.
void TraceSendString(TraceHandle* handle, const TraceLocation* location, UINT8 subtype, UINT32 severity, UINT16 length,
                     const CHAR8* text);

// Fills the descriptor with the fields the header asks for (origin GUID, counter, location),
// setting the location bit when there is one, and appends their entries at `cursor`; returns
// where the program goes on.
ScatterEntry* TraceAddOptionalFields(TraceHandle* handle, const TraceLocation* location, MessageDescriptor* descriptor,
                                     ScatterEntry* cursor);

}  // namespace pcm
