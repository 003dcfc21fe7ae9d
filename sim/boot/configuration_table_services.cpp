// InstallConfigurationTable: the system table's GUID-keyed array of firmware tables.
#include "sim/boot/event_system.h"
#include "sim/boot/services.h"
#include "sim/core/configuration_table_array.h"
#include "sim/core/service_entry.h"
#include "sim/text/guid_text.h"

namespace sim::boot {

EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_GUID* Guid, VOID* Table) {
  Firmware& firmware = EnterService("InstallConfigurationTable", TPL_NOTIFY);
  if (Guid == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_CONFIGURATION_TABLE>& tables = firmware.ConfigurationTables();
  const char* change = UpdateConfigurationTable(tables, *Guid, Table);
  if (change == nullptr) return EFI_NOT_FOUND;
  EFI_SYSTEM_TABLE* system_table = firmware.SystemTable();
  system_table->NumberOfTableEntries = tables.size();
  system_table->ConfigurationTable = tables.empty() ? nullptr : tables.data();
  firmware.SystemTableChanged();
  firmware.Effects().Record(EffectKind::ConfigurationTableChanged, change + GuidName(*Guid));
  // Consumers of a table learn of its changes through the event group of the table's GUID.
  firmware.Events().SignalGroup(*Guid);
  return EFI_SUCCESS;
}

}  // namespace sim::boot
