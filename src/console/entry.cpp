// The image entry point the firmware's driver dispatcher calls once.
#include "build_settings.h"
#include "console/registration.h"
#include "console/startup.h"
#include "console/unload.h"
#include "lib/firmware_tables.h"
#include "lib/protocols.h"
#include "platform/protocols/loaded_image.h"
#include "platform/status.h"

namespace pcm {

namespace {

// Runs after the start-up has recorded BootServices. The loaded image is the firmware's and
// stays open as long as the image is loaded: HandleProtocol takes no reference to give back.
void HookUnload(EFI_HANDLE image_handle) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded_image = nullptr;
  if (!EFI_ERROR(ProtocolOnHandle(image_handle, &loaded_image)) && loaded_image != nullptr) {
    loaded_image->Unload = DriverUnload;
  }
}

}  // namespace

}  // namespace pcm

extern "C" [[nodiscard]] EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  using namespace pcm;
  // Rejected before anything is recorded: an incompatible firmware sees no trace of the driver.
  if (MinFirmwareRevision != 0 && system_table->Hdr.Revision < MinFirmwareRevision) return EFI_INCOMPATIBLE_VERSION;

  // The driver goes on whatever the start-up returns: a service that failed to come up leaves
  // the console logic working.
  static_cast<void>(StartupSequence(image_handle, system_table));
  if (UnloadSupported) HookUnload(image_handle);

  EFI_STATUS status = RegisterBindings(image_handle, system_table);
  // The registration's failure is what the firmware is told; the undoing always succeeds.
  if (EFI_ERROR(status)) static_cast<void>(ShutdownSequence(image_handle, system_table));
  return status;
}
