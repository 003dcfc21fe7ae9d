#include "console/console_tags.h"

#include "lib/firmware_tables.h"
#include "platform/status.h"

namespace pcm {

void TagInstall(EFI_HANDLE controller, const EFI_GUID& tag) {
  BootServices->InstallMultipleProtocolInterfaces(&controller, &tag, static_cast<VOID*>(nullptr),
                                                  static_cast<VOID*>(nullptr));
}

void TagUninstall(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller, const EFI_GUID& tag) {
  EFI_STATUS status = BootServices->OpenProtocol(controller, &tag, nullptr, binding->DriverBindingHandle, controller,
                                                 EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
  if (EFI_ERROR(status)) return;
  BootServices->UninstallMultipleProtocolInterfaces(controller, &tag, static_cast<VOID*>(nullptr),
                                                    static_cast<VOID*>(nullptr));
}

}  // namespace pcm
