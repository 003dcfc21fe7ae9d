// The platform's runtime pointer registry, as another firmware module provides it: consumers
// register the addresses of their pointer variables for conversion to virtual addresses. The
// simulator has no virtual address map to set, so the model only keeps the addresses.
//
// The model keeps the registered addresses in order; registering an address twice or
// unregistering one that is not registered is EFI_INVALID_PARAMETER or EFI_NOT_FOUND. Its own
// first two members belong to the registry module; a consumer calling them is a fault. The
// members serve the most recently built live registry; with none alive a call is a fault and
// EFI_UNSUPPORTED.
#pragma once

#include <string>
#include <vector>

#include "platform/protocols/pointer_registry.h"
#include "sim/core/live_model.h"

namespace sim {

class Firmware;

class PointerRegistry {
 public:
  PointerRegistry();
  PointerRegistry(const PointerRegistry&) = delete;
  PointerRegistry& operator=(const PointerRegistry&) = delete;

  struct Call {
    bool registers;  // else it unregisters
    void** pointer;  // the address of the consumer's pointer variable
  };

  // Installs the interface on a new handle, before the driver or at any later time.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  POINTER_REGISTRY_PROTOCOL* Protocol() { return &protocol_; }
  EFI_HANDLE Handle() const { return handle_; }  // null until installed

  const std::vector<void**>& Registered() const { return registered_; }
  // Every registration and unregistration that was accepted, in order.
  const std::vector<Call>& CallLog() const { return calls_; }
  // The same as text: "register 0x..." / "unregister 0x...".
  std::vector<std::string> Calls() const;

 private:
  friend struct PointerRegistryMembers;

  POINTER_REGISTRY_PROTOCOL protocol_;
  EFI_HANDLE handle_ = nullptr;
  std::vector<void**> registered_;
  std::vector<Call> calls_;
  LiveModel<PointerRegistry> live_{this};
};

}  // namespace sim
