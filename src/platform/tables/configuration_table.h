// EFI_CONFIGURATION_TABLE: one GUID-keyed entry of the system table's array.
#pragma once

#include "../guid.h"

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID* VendorTable;
};
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);
