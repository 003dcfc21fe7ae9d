// Strings 21, 22 and 23 of the driver's package list take the three identification texts of the
// firmware information region, in every language of the list.
#pragma once

#include "platform/protocols/hii_database.h"
#include "platform/tables/system_table.h"

namespace pcm {

// The most characters, terminator included, an identification text may have to be used.
inline constexpr UINT64 kFirmwareInfoStringCapacity = 32;

// A text that cannot be read leaves its string as the package has it. Returns what the last
// string update returned (the id, or 0), which the start-up does not examine.
EFI_STRING_ID FirmwareInfoStringsStartup(EFI_HII_HANDLE package_list);
// The start-up step: the same on StringPackageHandle, after its registration. Always
// EFI_SUCCESS.
[[nodiscard]] EFI_STATUS FirmwareInfoStringsStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
