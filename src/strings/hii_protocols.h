// The firmware's HII database and string protocols, located once at start-up for the string
// package registration and the strings set later in the sequence.
#pragma once

#include "lib/driver_state.h"
#include "platform/protocols/hii_database.h"
#include "platform/protocols/hii_string.h"
#include "platform/tables/system_table.h"

namespace pcm {

// Null when the firmware offers none.
extern EFI_HII_STRING_PROTOCOL* HiiString;
extern EFI_HII_DATABASE_PROTOCOL* HiiDatabase;

// The start-up step; always EFI_SUCCESS.
[[nodiscard]] EFI_STATUS HiiProtocolsStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
