// Another driver of the simulated platform (a graphics driver, a graphics console, a driver
// that competes for a text device), with a real driver binding. A model tells it which
// controllers it manages and how it starts and stops each; ConnectController then starts it
// on them and DisconnectController stops it, as for any driver. The children a bus driver
// made are fixed hardware of the board: a Stop asked to destroy children refuses.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/protocols/driver_binding.h"
#include "sim/core/firmware.h"

namespace sim {

class ModelDriver {
 public:
  // Above the console driver's bindings, so that it is offered a controller first.
  static constexpr UINT32 kVersion = 0x10;

  // What the driver does for one controller; each returns the status its binding reports.
  // A driver without a `stop` cannot be stopped.
  struct Operations {
    std::function<EFI_STATUS()> start;
    std::function<EFI_STATUS()> stop;
  };

  // Installs the driver's binding on a new handle, its image and agent handle.
  ModelDriver(Firmware& firmware, std::string name);
  ModelDriver(const ModelDriver&) = delete;
  ModelDriver& operator=(const ModelDriver&) = delete;

  EFI_HANDLE Handle() const { return record_.binding.DriverBindingHandle; }
  const std::string& Name() const { return name_; }

  // From now on the driver supports `controller`. `started`: it already runs there, as on a
  // controller the platform brought up before anything was connected.
  void Manage(EFI_HANDLE controller, Operations operations, bool started);
  // Manages the controller by holding its `protocol` BY_DRIVER, and takes it now.
  [[nodiscard]] EFI_STATUS Claim(EFI_HANDLE controller, const EFI_GUID& protocol);
  // The controller is gone: the driver no longer supports it (a later handle may reuse its address).
  void Forget(EFI_HANDLE controller) { managed_.erase(controller); }

  // OpenProtocol BY_DRIVER on the controller; the status is the firmware's answer.
  [[nodiscard]] EFI_STATUS Hold(EFI_HANDLE controller, const EFI_GUID& protocol);
  // OpenProtocol BY_CHILD_CONTROLLER: `child` was made from the parent's `protocol`.
  [[nodiscard]] EFI_STATUS HoldForChild(EFI_HANDLE parent, const EFI_GUID& protocol, EFI_HANDLE child);
  [[nodiscard]] EFI_STATUS Release(EFI_HANDLE controller, const EFI_GUID& protocol);

 private:
  struct Record {
    EFI_DRIVER_BINDING_PROTOCOL binding;
    ModelDriver* model;
  };
  struct Managed {
    Operations operations;
    bool started;
  };
  static ModelDriver& From(EFI_DRIVER_BINDING_PROTOCOL* This) { return *reinterpret_cast<Record*>(This)->model; }

  [[nodiscard]] static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                                   EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  [[nodiscard]] static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                               EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  [[nodiscard]] static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                              UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer);

  Firmware& firmware_;
  std::string name_;
  Record record_;
  std::map<EFI_HANDLE, Managed> managed_;
};

}  // namespace sim
