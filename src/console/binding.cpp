#include "console/binding.h"

#include "console/console_tags.h"
#include "console/console_vars.h"
#include "console/graphics_outputs.h"
#include "console/hot_plug.h"
#include "lib/protocols.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "platform/status.h"

namespace pcm {

namespace {

// Every open and close of a binding names the binding as agent and the device as controller.
template <class Protocol>
[[nodiscard]] EFI_STATUS OpenForBinding(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller,
                                        Protocol** interface, UINT32 attributes) {
  return ProtocolOpen(controller, interface, binding->DriverBindingHandle, controller, attributes);
}

template <class Protocol>
[[nodiscard]] EFI_STATUS CloseForBinding(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller) {
  return ProtocolClose<Protocol>(controller, binding->DriverBindingHandle, controller);
}

// The binding's BY_DRIVER open of the device's text protocol, given back at the end of the
// scope unless kept.
template <class TextProtocol>
ScopedDriverOpen<TextProtocol> TextProtocolOpen(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller) {
  return ScopedDriverOpen<TextProtocol>(controller, binding->DriverBindingHandle, controller);
}

// A device qualifies while it has a path and its text protocol is free for this driver to take.
template <class TextProtocol>
[[nodiscard]] EFI_STATUS ConsoleDeviceSupported(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller) {
  EFI_STATUS status = ProtocolTest<EFI_DEVICE_PATH_PROTOCOL>(controller, binding->DriverBindingHandle, controller);
  if (EFI_ERROR(status)) return status;
  // Taken only to see that it can be; given back on return.
  auto text = TextProtocolOpen<TextProtocol>(binding, controller);
  status = text.Open();
  return EFI_ERROR(status) ? status : EFI_SUCCESS;
}

// GET_PROTOCOL takes no reference that the driver must give back, so neither Start nor Stop
// closes the device path: it is read in place while the firmware keeps it installed.
[[nodiscard]] EFI_STATUS OpenDevicePath(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller,
                                        EFI_DEVICE_PATH_PROTOCOL** device_path) {
  return OpenForBinding(binding, controller, device_path, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
}

// The first steps of either Start: the device's path, and its text protocol taken by the driver.
template <class TextProtocol>
[[nodiscard]] EFI_STATUS OpenConsoleDevice(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller,
                                           EFI_DEVICE_PATH_PROTOCOL** device_path,
                                           ScopedDriverOpen<TextProtocol>& text) {
  EFI_STATUS status = OpenDevicePath(binding, controller, device_path);
  if (EFI_ERROR(status)) return status;
  return text.Open();
}

// An absent or unreadable console variable names nothing.
bool NamedIn(const CHAR16* console_variable, const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  return ConsoleVarEdit(console_variable, device_path, ConsoleVarOp::Check) == EFI_SUCCESS;
}

// A device list that cannot be written changes nothing about the device having started or
// stopped: the edits' statuses are not examined.
void ListDevice(const CHAR16* device_list, const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  static_cast<void>(ConsoleVarEdit(device_list, device_path, ConsoleVarOp::Append));
}
void UnlistDevice(const CHAR16* device_list, const EFI_DEVICE_PATH_PROTOCOL* device_path) {
  static_cast<void>(ConsoleVarEdit(device_list, device_path, ConsoleVarOp::Remove));
}

}  // namespace

EFI_STATUS EFIAPI TextInSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                  EFI_DEVICE_PATH_PROTOCOL*) {
  return ConsoleDeviceSupported<EFI_SIMPLE_TEXT_INPUT_PROTOCOL>(This, ControllerHandle);
}

EFI_STATUS EFIAPI TextOutSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                   EFI_DEVICE_PATH_PROTOCOL*) {
  return ConsoleDeviceSupported<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(This, ControllerHandle);
}

// Once the text protocol is taken, Start succeeds: a tag install or a list edit that fails
// changes nothing about the device having started. Whether the driver goes on holding the
// text protocol is decided at the end; one that is not kept is closed on return.
EFI_STATUS EFIAPI TextInStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                              EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  auto text_input = TextProtocolOpen<EFI_SIMPLE_TEXT_INPUT_PROTOCOL>(This, ControllerHandle);
  EFI_STATUS status = OpenConsoleDevice(This, ControllerHandle, &device_path, text_input);
  if (EFI_ERROR(status)) return status;
  bool in_con_in = NamedIn(kConInVariable, device_path);

  if (IsHotPlugDevicePath(device_path)) {
    // The multiplexer takes every hot-plug keyboard; only those the platform chose are listed.
    TagInstall(ControllerHandle, ConInTagGuid);
    if (in_con_in) ListDevice(kConInDevVariable, device_path);
    text_input.Keep();
    return EFI_SUCCESS;
  }

  ListDevice(kConInDevVariable, device_path);
  if (in_con_in) {
    TagInstall(ControllerHandle, ConInTagGuid);
    text_input.Keep();
  }
  // Otherwise listed but not a console: the driver lets go, so Stop is never called for it.
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                               EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  auto text_output = TextProtocolOpen<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(This, ControllerHandle);
  EFI_STATUS status = OpenConsoleDevice(This, ControllerHandle, &device_path, text_output);
  if (EFI_ERROR(status)) return status;
  bool in_con_out = NamedIn(kConOutVariable, device_path);
  bool in_err_out = NamedIn(kErrOutVariable, device_path);

  if (IsHotPlugDevicePath(device_path)) {
    // A device that may vanish never becomes standard error, but always a console output.
    TagInstall(ControllerHandle, ConOutTagGuid);
    if (in_con_out) ListDevice(kConOutDevVariable, device_path);
    if (in_err_out) ListDevice(kErrOutDevVariable, device_path);
    text_output.Keep();
    return EFI_SUCCESS;
  }

  // A text layer drawn on a graphics adapter is listed by its displays, not by itself.
  if (!GraphicsOutputsForDevice(device_path)) {
    ListDevice(kConOutDevVariable, device_path);
    ListDevice(kErrOutDevVariable, device_path);
  }
  if (in_con_out) TagInstall(ControllerHandle, ConOutTagGuid);
  if (in_err_out) TagInstall(ControllerHandle, ErrOutTagGuid);
  // Named in neither: listed, but let go like a keyboard that is no console.
  if (in_con_out || in_err_out) text_output.Keep();
  return EFI_SUCCESS;
}

// Stop always succeeds: whatever cannot be undone is left as it is and the rest is released.
// The text protocol Start kept is closed here; a close that fails leaves nothing else to do.
EFI_STATUS EFIAPI TextInStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, UINTN, EFI_HANDLE*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  if (!EFI_ERROR(OpenDevicePath(This, ControllerHandle, &device_path))) UnlistDevice(kConInDevVariable, device_path);
  TagUninstall(This, ControllerHandle, ConInTagGuid);
  static_cast<void>(CloseForBinding<EFI_SIMPLE_TEXT_INPUT_PROTOCOL>(This, ControllerHandle));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle, UINTN, EFI_HANDLE*) {
  EFI_DEVICE_PATH_PROTOCOL* device_path = nullptr;
  if (!EFI_ERROR(OpenDevicePath(This, ControllerHandle, &device_path))) {
    // A display's path also takes out the other outputs of its controller listed with it.
    UnlistDevice(kConOutDevVariable, device_path);
    UnlistDevice(kErrOutDevVariable, device_path);
  }
  TagUninstall(This, ControllerHandle, ConOutTagGuid);
  TagUninstall(This, ControllerHandle, ErrOutTagGuid);
  static_cast<void>(CloseForBinding<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(This, ControllerHandle));
  return EFI_SUCCESS;
}

}  // namespace pcm
