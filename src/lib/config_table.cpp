#include "lib/config_table.h"

#include "lib/firmware_tables.h"
#include "lib/guid_ops.h"
#include "lib/lookup_watch.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit EFI_DXE_SERVICES* DxeServices = nullptr;

EFI_STATUS ConfigTableFind(const EFI_GUID& guid, void** table) {
  *table = nullptr;
  const EFI_CONFIGURATION_TABLE* entries = SystemTable->ConfigurationTable;
  for (UINTN i = 0; i < SystemTable->NumberOfTableEntries; ++i) {
    if (GuidEqual(entries[i].VendorGuid, guid)) {
      *table = entries[i].VendorTable;
      LookupMade(LookupKind::ConfigurationTable, guid, 1, EFI_SUCCESS);
      return EFI_SUCCESS;
    }
  }
  LookupMade(LookupKind::ConfigurationTable, guid, 1, EFI_NOT_FOUND);
  return EFI_NOT_FOUND;
}

EFI_STATUS DxeServicesStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // A missing table leaves DxeServices null, which the flash window code tests before using it.
  return ConfigTableFind(EFI_DXE_SERVICES_TABLE_GUID, &DxeServices);
}

}  // namespace pcm
