/*
 * Backs a driver binding with a table of controllers, each with start and stop operations and a
 * started flag. Manage fills the table, and the firmware's calls arrive through the static
 * Supported, Start and Stop, which find their model from the binding record. Claim is the short
 * path: it registers Hold and Release as the operations and starts at once. The opens use the
 * binding handle as agent, so the constructor must install the binding first.
 */
#include "sim/devices/model_driver.h"

#include "platform/status.h"
#include "shared_values.h"
#include "sim/devices/controller.h"

namespace sim {

ModelDriver::ModelDriver(Firmware& firmware, std::string name)
    : firmware_(firmware),
      name_(std::move(name)),
      record_{{&ModelDriver::Supported, &ModelDriver::Start, &ModelDriver::Stop, kVersion, nullptr, nullptr}, this} {
  // DriverBindingHandle goes in null and comes back as the new handle, so the copy to ImageHandle
  // has to follow the install.
  InstallModelProtocol(firmware, record_.binding.DriverBindingHandle, shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID,
                       &record_.binding);
  record_.binding.ImageHandle = record_.binding.DriverBindingHandle;
}

// Managing a controller again replaces its operations and its started flag without running the old
// stop.
void ModelDriver::Manage(EFI_HANDLE controller, Operations operations, bool started) {
  managed_[controller] = {std::move(operations), started};
}

// The entry must exist before Start, which looks it up through Supported. If the open fails, the
// entry stays with `started` false, so a later connect can try again. The lambdas copy the GUID
// and so outlive the caller's reference.
EFI_STATUS ModelDriver::Claim(EFI_HANDLE controller, const EFI_GUID& protocol) {
  Manage(controller,
         {[this, controller, protocol] { return Hold(controller, protocol); },
          [this, controller, protocol] { return Release(controller, protocol); }},
         false);
  return Start(&record_.binding, controller, nullptr);
}

EFI_STATUS ModelDriver::Hold(EFI_HANDLE controller, const EFI_GUID& protocol) {
  void* interface = nullptr;
  return firmware_.BootServices()->OpenProtocol(controller, &protocol, &interface, Handle(), controller,
                                                EFI_OPEN_PROTOCOL_BY_DRIVER);
}

EFI_STATUS ModelDriver::HoldForChild(EFI_HANDLE parent, const EFI_GUID& protocol, EFI_HANDLE child) {
  void* interface = nullptr;
  return firmware_.BootServices()->OpenProtocol(parent, &protocol, &interface, Handle(), child,
                                                EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
}

// Agent and controller must be the same pair that Hold opened with, or CloseProtocol finds no
// matching open.
EFI_STATUS ModelDriver::Release(EFI_HANDLE controller, const EFI_GUID& protocol) {
  return firmware_.BootServices()->CloseProtocol(controller, &protocol, Handle(), controller);
}

EFI_STATUS EFIAPI ModelDriver::Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                         EFI_DEVICE_PATH_PROTOCOL*) {
  ModelDriver& model = From(This);
  auto managed = model.managed_.find(ControllerHandle);
  if (managed == model.managed_.end()) return EFI_UNSUPPORTED;
  return managed->second.started ? EFI_ALREADY_STARTED : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ModelDriver::Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                     EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  EFI_STATUS status = Supported(This, ControllerHandle, RemainingDevicePath);
  // EFI_ALREADY_STARTED is an error code too, so a second Start ends here and the operation
  // doesn't run twice. Past this point the entry exists and at() cannot throw.
  if (EFI_ERROR(status)) return status;
  Managed& managed = From(This).managed_.at(ControllerHandle);
  if (!managed.operations.start) return EFI_UNSUPPORTED;
  status = managed.operations.start();
  managed.started = !EFI_ERROR(status);
  return status;
}

EFI_STATUS EFIAPI ModelDriver::Stop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                    UINTN NumberOfChildren, EFI_HANDLE*) {
  // Refused before the lookup, whether or not the controller is managed.
  if (NumberOfChildren != 0) return EFI_DEVICE_ERROR;
  ModelDriver& model = From(This);
  auto managed = model.managed_.find(ControllerHandle);
  if (managed == model.managed_.end() || !managed->second.started) return EFI_SUCCESS;
  if (!managed->second.operations.stop) return EFI_DEVICE_ERROR;
  EFI_STATUS status = managed->second.operations.stop();
  // After a failed stop the controller still counts as started, so Stop can be called again.
  if (!EFI_ERROR(status)) managed->second.started = false;
  return status;
}

}  // namespace sim
