// Registration of string package arrays with the firmware's HII database as one package list,
// which the database copies: the list built here is freed again.
#pragma once

#include "platform/protocols/hii_database.h"

namespace pcm {

// Registers the packages of `package_arrays` (each a 32-bit length that counts itself, then
// packages; the list ends with a null entry) in that order, under `list_guid` for `device`.
// Returns the new package list's handle; null for no arrays, arrays without packages, no
// memory, no HII database, or a list the database refuses.
EFI_HII_HANDLE StringPackagesRegister(const EFI_GUID& list_guid, EFI_HANDLE device, const UINT8* const* package_arrays);

}  // namespace pcm
