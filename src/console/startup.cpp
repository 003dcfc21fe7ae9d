#include "console/startup.h"

#include "boot/boot_script_startup.h"
#include "boot/exit_boot_services.h"
#include "boot/runtime_pointers.h"
#include "boot/shared_interfaces.h"
#include "boot/tsc_frequency.h"
#include "boot/watched_protocol.h"
#include "flash/flash_part_identify.h"
#include "flash/flash_regions.h"
#include "flash/smbus_base.h"
#include "flash/spi_controller.h"
#include "lib/config_table.h"
#include "lib/firmware_tables.h"
#include "lib/hob_list.h"
#include "lib/pool.h"
#include "lib/protocol_notify.h"
#include "platform/protocols/shared_interfaces.h"
#include "platform/status.h"
#include "strings/boot_string_package.h"
#include "strings/firmware_info_strings.h"
#include "strings/hii_protocols.h"
#include "strings/string_registration.h"

namespace pcm {

namespace {

// Steps 1 to 15, whose statuses are not examined: each runs whatever the one before it
// returned.
constexpr SequenceStep kUncheckedStartupSteps[] = {
    ServiceTablesStartup,     // 1
    RuntimeServicesStartup,   // 2
    HobListStartup,           // 3
    TscFrequencyStartup,      // 4
    PointerRegistryStartup,   // 5
    ExitBootServicesStartup,  // 6
    HiiProtocolsStartup,      // 7
    DxeServicesStartup,       // 8
    FlashRegionsStartup,      // 9
    SmbusBaseStartup,         // 10
    FlashPointerStartup,      // 11
    BootScriptStartup,        // 12
    SpiControllerStartup,     // 13
    FlashDeviceStartup,       // 14
    SharedListStartup,        // 15
};

// The reverse of the start-up, one step for each start-up step that leaves something behind.
constexpr SequenceStep kShutdownSteps[] = {
    StartupNotifyShutdown,     // undoes 19
    SpiControllerShutdown,     // undoes 13
    BootScriptShutdown,        // undoes 12
    FlashPointerShutdown,      // undoes 11
    FlashRegionsShutdown,      // undoes 9
    ExitBootServicesShutdown,  // undoes 6
    PointerRegistryShutdown,   // undoes 5
};

// Step 17. The package array is expanded only for the call: the database keeps its own copy.
EFI_HII_HANDLE BootStringsRegister(EFI_HANDLE image_handle) {
  PoolPtr<UINT8> package(static_cast<UINT8*>(PoolAlloc(kBootStringPackageSize)));
  if (!package) return nullptr;
  BootStringPackageExpand(package.get());
  const UINT8* const package_arrays[] = {package.get(), nullptr};
  return StringPackagesRegister(StringPackageListGuid, image_handle, package_arrays);
}

}  // namespace

EFI_STATUS ServiceTablesStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  ImageHandle = image_handle;
  SystemTable = system_table;
  BootServices = system_table->BootServices;
  return EFI_SUCCESS;
}

EFI_STATUS RuntimeServicesStartup(EFI_HANDLE, EFI_SYSTEM_TABLE* system_table) {
  RuntimeServices = system_table->RuntimeServices;
  return EFI_SUCCESS;
}

EFI_STATUS StartupSequence(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  // A step that fails leaves its own service down and the rest of the sequence running.
  for (SequenceStep step : kUncheckedStartupSteps) static_cast<void>(step(image_handle, system_table));

  EFI_STATUS status = SharedStateStartup(image_handle, system_table);  // 16
  if (EFI_ERROR(status)) return status;

  StringPackageHandle = BootStringsRegister(image_handle);  // 17
  if (StringPackageHandle == nullptr) return EFI_ABORTED;
  // Strings whose texts cannot be read from flash keep those of the package.
  static_cast<void>(FirmwareInfoStringsStartup(StringPackageHandle));  // 18

  void* registration = nullptr;  // not kept: the notification locates without it
  StartupNotifyEvent.Set(
      ProtocolNotifyCreate(WATCHED_PROTOCOL_GUID, TPL_CALLBACK, OnWatchedProtocol, nullptr, &registration));  // 19
  return EFI_SUCCESS;
}

EFI_STATUS ShutdownSequence(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  // Undoing is best effort: a step that cannot undo leaves the next one to try.
  for (SequenceStep step : kShutdownSteps) static_cast<void>(step(image_handle, system_table));
  return EFI_SUCCESS;
}

}  // namespace pcm
