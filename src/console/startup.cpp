#include "console/startup.h"

#include "lib/firmware_tables.h"
#include "platform/status.h"

namespace pcm {

namespace {

// Steps whose status is not examined: each runs whatever the one before it returned. The
// support services' steps join this table in their start-up order as they are brought in.
constexpr SequenceStep kUncheckedStartupSteps[] = {
    ServiceTablesStartup,    // 1
    RuntimeServicesStartup,  // 2
};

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
  return EFI_SUCCESS;
}

// None of the steps brought in so far leaves anything behind, so there is nothing to undo
// yet; the shutdown steps arrive with the services whose start-up they reverse.
EFI_STATUS ShutdownSequence(EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; }

}  // namespace pcm
