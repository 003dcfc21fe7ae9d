// Firmware tables found by GUID in the system table's configuration table, and the DXE
// services table the flash support uses.
#pragma once

#include "lib/driver_state.h"
#include "platform/tables/dxe_services.h"
#include "platform/tables/system_table.h"

namespace pcm {

// The first entry of that GUID wins. EFI_NOT_FOUND leaves *table null.
[[nodiscard]] EFI_STATUS ConfigTableFind(const EFI_GUID& guid, void** table);
// The same, into a slot of the table's own type.
template <class Table>
[[nodiscard]] EFI_STATUS ConfigTableFind(const EFI_GUID& guid, Table** table) {
  void* found = nullptr;
  EFI_STATUS status = ConfigTableFind(guid, &found);
  *table = static_cast<Table*>(found);
  return status;
}

// Null while the configuration table holds none; written once by DxeServicesStartup.
extern EFI_DXE_SERVICES* DxeServices;

// The start-up step.
[[nodiscard]] EFI_STATUS DxeServicesStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
