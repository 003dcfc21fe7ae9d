/*
 * Builds a string message in two parallel parts: field values go into the descriptor, and an entry
 * for each field to be sent goes into the program. The optional fields come first, then the text,
 * each adding entries at a moving cursor, and an end entry closes the program before the handle's
 * message writer runs. The header is sent first but completed along the way, so its bits must be
 * final by that call.
 */
#include "diag/trace_message.h"

#include "diag/format_text.h"
#include "diag/syst_header.h"
#include "lib/mem.h"

namespace pcm {

namespace {

constexpr UINT8 Offset(UINT64 offset) { return static_cast<UINT8>(offset); }

// The entries programs are made of.
constexpr ScatterEntry kOriginEntry = {8, Offset(offsetof(MessageDescriptor, origin)), 2};
constexpr ScatterEntry kCounterEntry = {4, Offset(offsetof(MessageDescriptor, counter)), 1};
constexpr ScatterEntry kLocationFormatEntry = {1, Offset(offsetof(MessageDescriptor, location)), 1};
// The address starts 8 bytes into the location record, after the format byte and the reserved
// ones; this entry sends its low four bytes.
constexpr ScatterEntry kLocation32Entry = {4, Offset(offsetof(MessageDescriptor, location) + 8), 1};
constexpr ScatterEntry kLocation64Entry = {8, Offset(offsetof(MessageDescriptor, location) + 8), 1};
constexpr ScatterEntry kLengthEntry = {2, Offset(offsetof(MessageDescriptor, payload_length)), 1};
constexpr ScatterEntry kInlineTextEntry = {8, Offset(offsetof(MessageDescriptor, payload)), 3};
// The count is set in the program's own copy, once the length is known.
constexpr ScatterEntry kTextByAddressEntry = {kScatterByAddress, Offset(offsetof(MessageDescriptor, payload)), 0};
constexpr ScatterEntry kEndEntry = {kScatterEnd, 0, 0};

// The text's bytes up to and including its terminator, as many as the payload holds, the rest
// zero.
void CopyInlineText(UINT8 (&payload)[24], const CHAR8* text) {
  // "abc" measures 3, becomes 4 with its terminator and leaves 20 bytes to zero; a text of 24
  // characters or more fills the payload and has no terminator.
  UINT64 length = AsciiLengthN(text, sizeof payload);
  if (length < sizeof payload) ++length;  // the terminator fits
  MemCopy(payload, text, length);
  MemZero(payload + length, sizeof payload - length);
}

}  // namespace

ScatterEntry* TraceAddOptionalFields(TraceHandle* handle, const TraceLocation* location, MessageDescriptor* descriptor,
                                     ScatterEntry* cursor) {
  // All the bits must be set: an origin given by number uses some of the same bits.
  if ((descriptor->header & kSysTOriginIsGuid) == kSysTOriginIsGuid) {
    descriptor->origin = handle->origin;
    *cursor++ = kOriginEntry;
  }
  if ((descriptor->header & kSysTCounter) != 0) {
    descriptor->counter = handle->counter++;
    *cursor++ = kCounterEntry;
  }
  if (location != nullptr) {
    descriptor->header |= kSysTLocation;
    MemCopy(descriptor->location, location, sizeof descriptor->location);
    *cursor++ = kLocationFormatEntry;
    *cursor++ = (location->format & kLocation64) != 0 ? kLocation64Entry : kLocation32Entry;
  }
  return cursor;
}

void TraceSendString(TraceHandle* handle, const TraceLocation* location, UINT8 subtype, UINT32 severity, UINT16 length,
                     const CHAR8* text) {
  // Leaving here means that a message for the sink uses up no counter value.
  if (handle == &TraceSinkHandle) return;
  MessageDescriptor descriptor = {};
  // Subtype 1 with severity 2 gives 0x01000022, to which the tag adds its bits.
  descriptor.header = (handle->tag & kSysTTagBits) | UINT32{subtype} << kSysTSubtypeShift |
                      (severity & kSysTSeverityMask) << kSysTSeverityShift | kSysTTypeString;
  ScatterProgram program;
  ScatterEntry* cursor = TraceAddOptionalFields(handle, location, &descriptor, program);
  if (length != 0) {
    descriptor.header |= kSysTLength;
    descriptor.payload_length = length;
    // Only the pointer is stored, so the text must stay readable until the message writer returns.
    descriptor.payload.address = text;
    *cursor++ = kLengthEntry;
    *cursor = kTextByAddressEntry;
    cursor->count = length;
    ++cursor;
  } else {
    CopyInlineText(descriptor.payload.text, text);
    *cursor++ = kInlineTextEntry;
  }
  *cursor = kEndEntry;
  handle->state->message_writer(handle, program, &descriptor);
}

}  // namespace pcm
