// The firmware frees the image once its Unload function returns EFI_SUCCESS, so nothing may be
// left where the firmware would later call or read it: the bindings hand back their controllers
// and go, with the component names, before the start-up is undone.
#include "console/unload.h"

#include "console/binding_interfaces.h"
#include "console/component_name.h"
#include "console/registration.h"
#include "console/startup.h"
#include "lib/pool.h"
#include "lib/protocols.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "platform/status.h"

namespace pcm {

namespace {

// An installation that failed at registration left nothing to take out or put back.
bool Installed(const EFI_DRIVER_BINDING_PROTOCOL* binding) {
  EFI_DRIVER_BINDING_PROTOCOL* installed = nullptr;
  return !EFI_ERROR(ProtocolOnHandle(binding->DriverBindingHandle, &installed)) && installed == binding;
}

// One binding on its way out, with what has been done to it so far, so that it can be put back.
struct Retirement {
  Retirement(EFI_DRIVER_BINDING_PROTOCOL* binding, const EFI_GUID& text_protocol, EFI_HANDLE install_on)
      : binding(binding), text_protocol(&text_protocol), install_on(install_on), installed(Installed(binding)) {}

  EFI_DRIVER_BINDING_PROTOCOL* binding;
  const EFI_GUID* text_protocol;  // what its Start holds BY_DRIVER
  EFI_HANDLE install_on;          // as at registration: the image handle, or null for a new handle
  bool installed;
  PoolPtr<EFI_HANDLE> controllers;  // the first `released` of them were handed back
  UINTN released = 0;
  bool uninstalled = false;
};

// Whether the binding started on the controller and holds its text protocol, as it does until its
// Stop; a device it started and let go again has nothing of it to hand back.
[[nodiscard]] EFI_STATUS Holds(const Retirement& retirement, EFI_HANDLE controller, bool& held) {
  PoolPtr<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> opens;
  UINTN count = 0;
  held = false;
  EFI_STATUS status = BootServices->OpenProtocolInformation(controller, retirement.text_protocol, opens.Out(), &count);
  if (EFI_ERROR(status)) return status;
  for (UINTN i = 0; i < count; ++i) {
    held |= opens[i].AgentHandle == retirement.binding->DriverBindingHandle &&
            (opens[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
  }
  return EFI_SUCCESS;
}

// The firmware calls the binding's Stop for every controller it holds.
[[nodiscard]] EFI_STATUS ReleaseControllers(Retirement& retirement) {
  if (!retirement.installed) return EFI_SUCCESS;
  UINTN count = 0;
  EFI_STATUS status = BootServices->LocateHandleBuffer(ByProtocol, retirement.text_protocol, nullptr, &count,
                                                       retirement.controllers.Out());
  // No device offers the protocol, so the binding holds none.
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  for (UINTN i = 0; i < count; ++i) {
    EFI_HANDLE controller = retirement.controllers[i];
    bool held = false;
    status = Holds(retirement, controller, held);
    if (EFI_ERROR(status)) return status;
    if (!held) continue;
    status = BootServices->DisconnectController(controller, retirement.binding->DriverBindingHandle, nullptr);
    if (EFI_ERROR(status)) return status;
    // The list is rewritten only where it has been read already.
    retirement.controllers[retirement.released++] = controller;
  }
  return EFI_SUCCESS;
}

// Removes what the registration installed, all of it or nothing.
[[nodiscard]] EFI_STATUS Uninstall(Retirement& retirement) {
  if (!retirement.installed) return EFI_SUCCESS;
  BindingInterfaces pairs = {};
  ListInterfaces(pairs, retirement.binding, &ConsoleComponentName, &ConsoleComponentName2);
  EFI_STATUS status = BootServices->UninstallMultipleProtocolInterfaces(
      retirement.binding->DriverBindingHandle, pairs[0].guid, pairs[0].interface, pairs[1].guid, pairs[1].interface,
      pairs[2].guid, pairs[2].interface, pairs[3].guid);
  retirement.uninstalled = !EFI_ERROR(status);
  return status;
}

// The binding installed again as at registration, then connected to the controllers it handed
// back, whose Start takes each up anew from the console variables. The unload has failed
// already; there is no one to tell that putting back failed too.
void Reinstate(Retirement& retirement, EFI_HANDLE image_handle) {
  if (retirement.uninstalled) {
    static_cast<void>(InstallBinding(image_handle, SystemTable, retirement.binding, retirement.install_on,
                                     &ConsoleComponentName, &ConsoleComponentName2));
  }
  EFI_HANDLE drivers[] = {retirement.binding->DriverBindingHandle, nullptr};
  for (UINTN i = 0; i < retirement.released; ++i)
    static_cast<void>(BootServices->ConnectController(retirement.controllers[i], drivers, nullptr, FALSE));
}

}  // namespace

EFI_STATUS EFIAPI DriverUnload(EFI_HANDLE image_handle) {
  Retirement bindings[] = {{&TextInBinding, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, image_handle},
                           {&TextOutBinding, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, nullptr}};

  EFI_STATUS status = EFI_SUCCESS;
  for (Retirement& retirement : bindings)
    if (!EFI_ERROR(status)) status = ReleaseControllers(retirement);
  for (Retirement& retirement : bindings)
    if (!EFI_ERROR(status)) status = Uninstall(retirement);
  if (EFI_ERROR(status)) {
    for (Retirement& retirement : bindings) Reinstate(retirement, image_handle);
    return status;
  }

  // Undoing the start-up always succeeds.
  static_cast<void>(ShutdownSequence(image_handle, SystemTable));
  return EFI_SUCCESS;
}

}  // namespace pcm
