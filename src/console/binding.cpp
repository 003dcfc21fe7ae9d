#include "console/binding.h"

#include "console/console_tags.h"
#include "console/console_vars.h"
#include "console/graphics_outputs.h"
#include "console/hot_plug.h"
#include "lib/firmware_tables.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "platform/status.h"

namespace pcm {

namespace {

// Every open and close of a binding names the binding as agent and the device as controller.
EFI_STATUS OpenForBinding(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller, const EFI_GUID& protocol,
                          VOID** interface, UINT32 attributes) {
  return BootServices->OpenProtocol(controller, &protocol, interface, binding->DriverBindingHandle, controller,
                                    attributes);
}

void CloseForBinding(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller, const EFI_GUID& protocol) {
  BootServices->CloseProtocol(controller, &protocol, binding->DriverBindingHandle, controller);
}

// A device qualifies while it has a path and its text protocol is free for this driver to take.
EFI_STATUS ConsoleDeviceSupported(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller,
                                  const EFI_GUID& text_protocol) {
  EFI_STATUS status =
      OpenForBinding(binding, controller, EFI_DEVICE_PATH_PROTOCOL_GUID, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  VOID* interface = nullptr;
  status = OpenForBinding(binding, controller, text_protocol, &interface, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  CloseForBinding(binding, controller, text_protocol);
  return EFI_SUCCESS;
}

EFI_STATUS OpenDevicePath(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller,
                          EFI_DEVICE_PATH_PROTOCOL** device_path) {
  return OpenForBinding(binding, controller, EFI_DEVICE_PATH_PROTOCOL_GUID, reinterpret_cast<VOID**>(device_path),
                        EFI_OPEN_PROTOCOL_GET_PROTOCOL);
}

// The first steps of either Start: the device's path, read in place, and its text protocol
// taken by the driver.
EFI_STATUS OpenConsoleDevice(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller, const EFI_GUID& text_protocol,
                             EFI_DEVICE_PATH_PROTOCOL** device_path) {
  EFI_STATUS status = OpenDevicePath(binding, controller, device_path);
  if (EFI_ERROR(status)) return status;
  VOID* interface = nullptr;
  return OpenForBinding(binding, controller, text_protocol, &interface, EFI_OPEN_PROTOCOL_BY_DRIVER);
}

// An absent or unreadable console variable names nothing.
bool NamedIn(const CHAR16* console_variable, const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  return ConsoleVarEdit(console_variable, device_path, ConsoleVarOp::Check) == EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI TextInSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                  EFI_DEVICE_PATH_PROTOCOL*) {
  return ConsoleDeviceSupported(This, ControllerHandle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID);
}

EFI_STATUS EFIAPI TextOutSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                   EFI_DEVICE_PATH_PROTOCOL*) {
  return ConsoleDeviceSupported(This, ControllerHandle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID);
}

// Once the text protocol is taken, Start succeeds: a tag install or a list edit that fails
// changes nothing about the device having started.
EFI_STATUS EFIAPI TextInStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                              EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  EFI_STATUS status = OpenConsoleDevice(This, ControllerHandle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &device_path);
  if (EFI_ERROR(status)) return status;
  bool in_con_in = NamedIn(kConInVariable, device_path);

  if (IsHotPlugDevicePath(device_path)) {
    // The multiplexer takes every hot-plug keyboard; only those the platform chose are listed.
    TagInstall(ControllerHandle, ConInTagGuid);
    if (in_con_in) ConsoleVarEdit(kConInDevVariable, device_path, ConsoleVarOp::Append);
    return EFI_SUCCESS;
  }

  ConsoleVarEdit(kConInDevVariable, device_path, ConsoleVarOp::Append);
  if (in_con_in) {
    TagInstall(ControllerHandle, ConInTagGuid);
  } else {
    // Listed but not a console: the driver lets go, so Stop is never called for it.
    CloseForBinding(This, ControllerHandle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                               EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  EFI_STATUS status = OpenConsoleDevice(This, ControllerHandle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &device_path);
  if (EFI_ERROR(status)) return status;
  bool in_con_out = NamedIn(kConOutVariable, device_path);
  bool in_err_out = NamedIn(kErrOutVariable, device_path);

  if (IsHotPlugDevicePath(device_path)) {
    // A device that may vanish never becomes standard error, but always a console output.
    TagInstall(ControllerHandle, ConOutTagGuid);
    if (in_con_out) ConsoleVarEdit(kConOutDevVariable, device_path, ConsoleVarOp::Append);
    if (in_err_out) ConsoleVarEdit(kErrOutDevVariable, device_path, ConsoleVarOp::Append);
    return EFI_SUCCESS;
  }

  // A text layer drawn on a graphics adapter is listed by its displays, not by itself.
  if (!GraphicsOutputsForDevice(device_path)) {
    ConsoleVarEdit(kConOutDevVariable, device_path, ConsoleVarOp::Append);
    ConsoleVarEdit(kErrOutDevVariable, device_path, ConsoleVarOp::Append);
  }
  if (in_con_out) TagInstall(ControllerHandle, ConOutTagGuid);
  if (in_err_out) TagInstall(ControllerHandle, ErrOutTagGuid);
  if (!in_con_out && !in_err_out) CloseForBinding(This, ControllerHandle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID);
  return EFI_SUCCESS;
}

// Stop always succeeds: whatever cannot be undone is left as it is and the rest is released.
EFI_STATUS EFIAPI TextInStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, UINTN, EFI_HANDLE*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  if (!EFI_ERROR(OpenDevicePath(This, ControllerHandle, &device_path))) {
    ConsoleVarEdit(kConInDevVariable, device_path, ConsoleVarOp::Remove);
  }
  TagUninstall(This, ControllerHandle, ConInTagGuid);
  CloseForBinding(This, ControllerHandle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, UINTN, EFI_HANDLE*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  if (!EFI_ERROR(OpenDevicePath(This, ControllerHandle, &device_path))) {
    // A display's path also takes out the other outputs of its controller listed with it.
    ConsoleVarEdit(kConOutDevVariable, device_path, ConsoleVarOp::Remove);
    ConsoleVarEdit(kErrOutDevVariable, device_path, ConsoleVarOp::Remove);
  }
  TagUninstall(This, ControllerHandle, ConOutTagGuid);
  TagUninstall(This, ControllerHandle, ErrOutTagGuid);
  CloseForBinding(This, ControllerHandle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID);
  return EFI_SUCCESS;
}

}  // namespace pcm
