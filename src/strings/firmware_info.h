// The firmware information region of the flash device map: the build date and time, three
// identification texts at fixed places, and marker texts ("$VEREX", "$PRODEX", "$CCBVEX",
// "$RDATE") from offset 347 on. Its bytes come from flash and are read only inside the region.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

namespace pcm {

inline constexpr EFI_GUID FirmwareInfoRegionGuid = {
    0x32415DFC, 0xD106, 0x48C7, {0x9E, 0xB5, 0x80, 0x6C, 0x11, 0x4D, 0xD1, 0x07}};

enum class FirmwareInfoKind : INT32 {
  BuildDate = 0,    // month/day/year, from offsets 6 to 8 (offsets 10 to 12 must hold a time)
  BuildTime = 1,    // hour:minute:second, from offsets 10 to 12 (offsets 6 to 8 must hold a date)
  FirstText = 2,    // the text at offset 14
  SecondText = 3,   // the text at offset 39
  ThirdText = 4,    // the text at offset 65
  Version = 5,      // the text after "$VEREX" at offset 347
  Product = 6,      // the text after "$PRODEX", at 347 or after the "$VEREX" text
  CcbVersion = 7,   // the text after "$CCBVEX", at 347 or after the texts before it
  ReleaseDate = 8,  // month/day/year, from the BCD bytes after the first "$RDATE" from 347 on
};

// The information of `kind` as UCS-2 text in `buffer`, whose room `capacity` gives in
// characters, terminator included; *capacity is set to what the text needs. EFI_BUFFER_TOO_SMALL
// copies nothing; EFI_NOT_FOUND: no region, no such marker, no valid date or time, or a text
// that does not end inside the region; EFI_INVALID_PARAMETER: a null argument or an unknown kind.
[[nodiscard]] EFI_STATUS FirmwareInfoGet(FirmwareInfoKind kind, UINT64* capacity, CHAR16* buffer);

}  // namespace pcm
