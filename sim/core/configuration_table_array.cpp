/*
 * Keeps one entry per GUID by looking the GUID up before it adds, replaces or removes.
 */
#include "sim/core/configuration_table_array.h"

#include <algorithm>

#include "sim/text/guid_text.h"

namespace sim {

const char* UpdateConfigurationTable(std::vector<EFI_CONFIGURATION_TABLE>& tables, const EFI_GUID& guid, void* table) {
  auto entry = std::find_if(tables.begin(), tables.end(),
                            [&](const EFI_CONFIGURATION_TABLE& t) { return t.VendorGuid == guid; });
  if (table == nullptr) {
    if (entry == tables.end()) return nullptr;
    tables.erase(entry);
    return "removed ";
  }
  if (entry != tables.end()) {
    entry->VendorTable = table;
    return "replaced ";
  }
  // Appending can move the array, so an address of its entries taken earlier may no longer hold.
  tables.push_back({guid, table});
  return "added ";
}

}  // namespace sim
