#include "console/registration.h"

#include "build_settings.h"
#include "console/binding.h"
#include "console/binding_interfaces.h"
#include "console/component_name.h"
#include "lib/driver_state.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit EFI_DRIVER_BINDING_PROTOCOL TextInBinding = {TextInSupported,        TextInStart, TextInStop,
                                                                    kConsoleBindingVersion, nullptr,     nullptr};
DRIVER_STATE constinit EFI_DRIVER_BINDING_PROTOCOL TextOutBinding = {TextOutSupported,       TextOutStart, TextOutStop,
                                                                     kConsoleBindingVersion, nullptr,      nullptr};

EFI_STATUS InstallBinding(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table, EFI_DRIVER_BINDING_PROTOCOL* binding,
                          EFI_HANDLE handle, EFI_COMPONENT_NAME_PROTOCOL* name, EFI_COMPONENT_NAME2_PROTOCOL* name2) {
  binding->ImageHandle = image_handle;
  binding->DriverBindingHandle = handle;

  BindingInterfaces pairs = {};
  ListInterfaces(pairs, binding, name, name2);
  return system_table->BootServices->InstallMultipleProtocolInterfaces(
      &binding->DriverBindingHandle, pairs[0].guid, pairs[0].interface, pairs[1].guid, pairs[1].interface,
      pairs[2].guid, pairs[2].interface, pairs[3].guid);
}

EFI_STATUS RegisterBindings(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  // A failed installation is not reported: the other binding still serves its devices.
  static_cast<void>(InstallBinding(image_handle, system_table, &TextInBinding, image_handle, &ConsoleComponentName,
                                   &ConsoleComponentName2));
  // A handle holds one interface per GUID and the image handle is used for TextInBinding, so this
  // binding needs a handle of its own.
  static_cast<void>(InstallBinding(image_handle, system_table, &TextOutBinding, nullptr, &ConsoleComponentName,
                                   &ConsoleComponentName2));
  return EFI_SUCCESS;
}

}  // namespace pcm
