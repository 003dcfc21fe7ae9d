/*
 * Hands one code to its outputs in a fixed order: port, CMOS, debug code, trace hub text. Build
 * settings switch the CMOS and trace hub steps, and the CMOS byte goes through the masked port
 * pair write below.
 */
#include "diag/post_code.h"

#include "build_settings.h"
#include "diag/debug_code.h"
#include "diag/format.h"
#include "diag/trace_hub_debug.h"
#include "lib/hardware_access.h"

namespace pcm {

namespace {

// The CMOS index/data pair, and the byte there that keeps the last post code.
constexpr UINT8 kCmosIndexPort = 0x70;
constexpr UINT8 kCmosDataPort = 0x71;
constexpr UINT8 kCmosPostCodeIndex = 0x73;

constexpr UINT8 kPostCodeEnabledProperty = 0x08;

constexpr UINT64 kTraceTextSize = 200;
constexpr UINT32 kTraceSeverity = 2;

}  // namespace

UINT32 PostCodeReport(UINT32 code) {
  PortWrite16(PostCodePort, static_cast<UINT16>(code));
  // The port takes the low 16 bits and CMOS the low 8: code 0x12345 goes out as 0x2345 and is kept
  // as 0x45.
  if (PostCodeToCmos != 0) PortPairWrite8(kCmosIndexPort, kCmosDataPort, kCmosPostCodeIndex, static_cast<UINT8>(code));
  DebugCodeShow(code);
  if (PostCodeToTraceHub != 0) {
    CHAR8 text[kTraceTextSize];
    text[0] = '\0';
    UINT64 length = FormatToBuffer(text, kTraceTextSize, "TraceHub : POSTCODE=<%02x>\n\r", code);
    TraceHubDebugWrite(kTraceSeverity, text, static_cast<UINT32>(length));
  }
  return code;
}

bool PostCodeEnabled() { return (PostCodePropertyMask & kPostCodeEnabledProperty) != 0; }

void PortPairWrite8(UINT8 index_port, UINT8 data_port, UINT8 index, UINT8 value) {
  // Read before masking, since afterwards the caller's interrupt state could no longer be told.
  UINT16 flags = ReadFlags16();
  IrqDisable();
  PortWrite8(index_port, index);
  PortWrite8(data_port, value);
  if ((flags & kFlagsInterruptEnable) != 0) IrqEnable();
}

}  // namespace pcm
