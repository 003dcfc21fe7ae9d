// The image entry point the firmware's driver dispatcher calls once.
#include "build_settings.h"
#include "console/registration.h"
#include "console/startup.h"
#include "lib/firmware_tables.h"
#include "platform/protocols/loaded_image.h"
#include "platform/status.h"

namespace pcm {

namespace {

EFI_STATUS EFIAPI DriverUnload(EFI_HANDLE image_handle) {
  // Bindings and component names stay installed: unloading only undoes the start-up.
  ShutdownSequence(image_handle, SystemTable);
  return EFI_SUCCESS;
}

void HookUnload(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded_image = nullptr;
  EFI_STATUS status = system_table->BootServices->HandleProtocol(image_handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                                 reinterpret_cast<void**>(&loaded_image));
  if (!EFI_ERROR(status) && loaded_image != nullptr) loaded_image->Unload = DriverUnload;
}

}  // namespace

}  // namespace pcm

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  using namespace pcm;
  // Rejected before anything is recorded: an incompatible firmware sees no trace of the driver.
  if (MinFirmwareRevision != 0 && system_table->Hdr.Revision < MinFirmwareRevision) return EFI_INCOMPATIBLE_VERSION;

  StartupSequence(image_handle, system_table);
  if (UnloadSupported) HookUnload(image_handle, system_table);

  EFI_STATUS status = RegisterBindings(image_handle, system_table);
  if (EFI_ERROR(status)) ShutdownSequence(image_handle, system_table);
  return status;
}
