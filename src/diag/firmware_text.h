// The texts of the "g", "t" and "r" conversions: a GUID, a time and a status, rendered by the
// formatter itself into scratch storage of the caller.
#pragma once

#include "diag/format_text.h"
#include "platform/guid.h"
#include "platform/tables/runtime_services.h"
#include "platform/types.h"

namespace pcm {

// Room for the longest of them, a GUID's 36 characters, and its terminator.
inline constexpr UINT64 kFirmwareTextSize = 38;
using FirmwareTextScratch = CHAR8[kFirmwareTextSize];

// Each returns an 8-bit text: the rendering in `scratch`, or a fixed text.
// 8-4-4-4-12 upper-case hexadecimal digits; "<null guid>" for NULL.
Text GuidText(const EFI_GUID* guid, FirmwareTextScratch& scratch);
// Month/day/year, two blanks, hour:minute; "<null time>" for NULL.
Text TimeText(const EFI_TIME* time, FirmwareTextScratch& scratch);
// The status's name, or the low 32 bits in eight hexadecimal digits for a code without one.
Text StatusText(EFI_STATUS status, FirmwareTextScratch& scratch);

}  // namespace pcm
