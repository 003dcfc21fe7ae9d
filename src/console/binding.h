// The operations of the two console driver bindings: TextInBinding serves controllers that
// offer simple text input, TextOutBinding those that offer simple text output. A device's
// state lives in the handle database (the text protocol held or not, the tags) and in the
// device-list variables; the driver keeps nothing of its own per device.
#pragma once

#include "platform/protocols/driver_binding.h"

namespace pcm {

[[nodiscard]] EFI_STATUS EFIAPI TextInSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                                EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
[[nodiscard]] EFI_STATUS EFIAPI TextInStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                            EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
[[nodiscard]] EFI_STATUS EFIAPI TextInStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                           UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer);

[[nodiscard]] EFI_STATUS EFIAPI TextOutSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                                 EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
[[nodiscard]] EFI_STATUS EFIAPI TextOutStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                             EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
[[nodiscard]] EFI_STATUS EFIAPI TextOutStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                            UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer);

}  // namespace pcm
