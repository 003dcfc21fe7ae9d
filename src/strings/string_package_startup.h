// The start-up step that registers the driver's own string package with the firmware's HII
// database, for the boot device names, boot messages and firmware information labels.
#pragma once

#include "lib/driver_state.h"
#include "platform/protocols/hii_database.h"
#include "platform/tables/system_table.h"

namespace pcm {

// The driver's package list; null while it is not registered.
extern EFI_HII_HANDLE StringPackageHandle;

// Registers the package under StringPackageListGuid for the image and records the list's
// handle. EFI_NOT_STARTED, and no handle, when no list was registered: no HII database, no
// memory to expand the package into, or a list the database refused.
[[nodiscard]] EFI_STATUS StringPackageStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
