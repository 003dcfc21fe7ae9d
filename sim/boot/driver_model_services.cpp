// ConnectController and DisconnectController.
#include "sim/boot/driver_model.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"

namespace sim::boot {

// DriverImageHandle carries no count, so a list that is given has to end with a null handle.
EFI_STATUS EFIAPI ConnectController(EFI_HANDLE ControllerHandle, EFI_HANDLE* DriverImageHandle,
                                    EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath, BOOLEAN Recursive) {
  Firmware& firmware = EnterService("ConnectController", TPL_CALLBACK);
  // Recursive is a byte-wide BOOLEAN: a nonzero value other than TRUE also asks for recursion.
  return Connect(firmware, ControllerHandle, DriverImageHandle, RemainingDevicePath, Recursive != FALSE);
}

EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                       EFI_HANDLE ChildHandle) {
  Firmware& firmware = EnterService("DisconnectController", TPL_CALLBACK);
  // The status from Disconnect goes back to the caller unchanged.
  return Disconnect(firmware, ControllerHandle, DriverImageHandle, ChildHandle);
}

}  // namespace sim::boot
