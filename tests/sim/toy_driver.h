// A driver binding for exercising the driver model: it manages controllers that carry its
// protocol, opening it BY_DRIVER, optionally creates children that open it BY_CHILD_CONTROLLER,
// and logs every call the firmware makes.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/protocols/driver_binding.h"
#include "sim/core/firmware.h"
#include "tests/support/simulated_firmware_test.h"

namespace sim_test {

inline constexpr EFI_GUID kChildTag = {0xC417D000, 0x0004, 0x0004, {1, 2, 3, 4, 5, 6, 7, 8}};

struct ToyDriver {
  ToyDriver(sim::Firmware& firmware, const EFI_GUID& protocol, UINT32 version = 0x10)
      : firmware(firmware), protocol(protocol) {
    binding.Supported = Supported;
    binding.Start = Start;
    binding.Stop = Stop;
    binding.Version = version;
    EXPECT_STATUS(EFI_SUCCESS, firmware.BootServices()->InstallProtocolInterface(
                                   &handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &binding));
    binding.ImageHandle = handle;
    binding.DriverBindingHandle = handle;
  }

  EFI_DRIVER_BINDING_PROTOCOL binding{};  // first, so that This leads back to the driver
  sim::Firmware& firmware;
  EFI_GUID protocol;
  EFI_HANDLE handle = nullptr;
  std::vector<std::string> calls;
  // When set, calls are also written here, prefixed with `name`, to show the order across drivers.
  std::vector<std::string>* journal = nullptr;
  std::string name;
  std::vector<EFI_HANDLE> children;
  size_t children_per_start = 0;
  EFI_STATUS start_result = EFI_SUCCESS;
  EFI_STATUS stop_result = EFI_SUCCESS;
  bool keep_on_stop = false;  // Stop reports success but keeps the protocol open, as a broken driver would
  // A protocol this driver adds to the controller when it starts and takes away when it stops, as a
  // layer does.
  const EFI_GUID* produced = nullptr;

 private:
  static ToyDriver& Of(EFI_DRIVER_BINDING_PROTOCOL* This) { return *reinterpret_cast<ToyDriver*>(This); }
  EFI_BOOT_SERVICES* bs() { return firmware.BootServices(); }
  std::string Name(EFI_HANDLE handle) { return firmware.HandleName(handle); }
  void Log(const std::string& call) {
    calls.push_back(call);
    if (journal != nullptr) journal->push_back(name + " " + call);
  }

  static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                     EFI_DEVICE_PATH_PROTOCOL*) {
    ToyDriver& self = Of(This);
    self.Log("Supported " + self.Name(controller));
    void* interface = nullptr;
    EFI_STATUS status = self.bs()->OpenProtocol(controller, &self.protocol, &interface, self.handle, controller,
                                                EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (EFI_ERROR(status)) return status;
    EXPECT_STATUS(EFI_SUCCESS, self.bs()->CloseProtocol(controller, &self.protocol, self.handle, controller));
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
    ToyDriver& self = Of(This);
    self.Log("Start " + self.Name(controller));
    if (EFI_ERROR(self.start_result)) return self.start_result;
    void* interface = nullptr;
    EFI_STATUS status = self.bs()->OpenProtocol(controller, &self.protocol, &interface, self.handle, controller,
                                                EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (EFI_ERROR(status)) return status;
    if (self.produced != nullptr) {
      status = self.bs()->InstallProtocolInterface(&controller, self.produced, EFI_NATIVE_INTERFACE, nullptr);
      if (EFI_ERROR(status)) return status;
    }
    for (size_t i = 0; i < self.children_per_start; ++i) {
      EFI_HANDLE child = nullptr;
      EXPECT_STATUS(EFI_SUCCESS,
                    self.bs()->InstallProtocolInterface(&child, &kChildTag, EFI_NATIVE_INTERFACE, nullptr));
      EXPECT_STATUS(EFI_SUCCESS, self.bs()->OpenProtocol(controller, &self.protocol, &interface, self.handle, child,
                                                         EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER));
      self.children.push_back(child);
    }
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller, UINTN count,
                                EFI_HANDLE* children) {
    ToyDriver& self = Of(This);
    std::string call = "Stop " + self.Name(controller);
    for (UINTN i = 0; i < count; ++i) call += " " + self.Name(children[i]);
    self.Log(call);
    if (EFI_ERROR(self.stop_result)) return self.stop_result;
    for (UINTN i = 0; i < count; ++i) {
      EXPECT_STATUS(EFI_SUCCESS, self.bs()->CloseProtocol(controller, &self.protocol, self.handle, children[i]));
      EXPECT_STATUS(EFI_SUCCESS, self.bs()->UninstallProtocolInterface(children[i], &kChildTag, nullptr));
      std::erase(self.children, children[i]);
    }
    if (count == 0 && self.produced != nullptr)
      EXPECT_STATUS(EFI_SUCCESS, self.bs()->UninstallProtocolInterface(controller, self.produced, nullptr));
    if (count == 0 && !self.keep_on_stop)
      EXPECT_STATUS(EFI_SUCCESS, self.bs()->CloseProtocol(controller, &self.protocol, self.handle, controller));
    return EFI_SUCCESS;
  }
};

}  // namespace sim_test
