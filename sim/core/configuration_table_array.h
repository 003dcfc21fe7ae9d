// The rule the system table and the SMM system table both keep for their configuration tables.
#pragma once

#include <vector>

#include "platform/tables/system_table.h"

namespace sim {

// A table replaces the entry of its GUID or is appended; a null table removes the entry. Returns
// the change as the effects name it ("added ", "replaced ", "removed "), or null when there was
// no entry to remove.
const char* UpdateConfigurationTable(std::vector<EFI_CONFIGURATION_TABLE>& tables, const EFI_GUID& guid, void* table);

}  // namespace sim
