// Registration of the driver's process-wide pointers with the platform's pointer registry, so
// that the registry can convert them to virtual addresses when the operating system takes
// over. Only a runtime image registers anything, and nothing is registered inside SMM; the
// registry may come after the driver, which then waits for it.
#pragma once

#include "lib/driver_state.h"
#include "lib/protocol_notify.h"
#include "platform/protocols/pointer_registry.h"
#include "platform/tables/system_table.h"

namespace pcm {

extern BOOLEAN IsRuntimeImage;
extern POINTER_REGISTRY_PROTOCOL* PointerRegistry;
// Open while the registry is awaited.
extern EventSlot PointerRegistryEvent;

// `pointer` is the address of a pointer variable. The registry's status, or EFI_ABORTED (and
// nothing done) without a registry or outside a runtime image.
[[nodiscard]] EFI_STATUS RuntimePointerRegister(void** pointer);
[[nodiscard]] EFI_STATUS RuntimePointerUnregister(void** pointer);

// A pointer variable a start-up step hands to the registry, remembered only when the registry
// took it, so that the matching shutdown step withdraws exactly what was registered.
class RegisteredPointer {
 public:
  void Register(void** pointer);
  // Withdraws the registration, if there is one.
  void Unregister();

 private:
  void** pointer_ = nullptr;
};

// The start-up step and its shutdown: the wait is closed, or the registry's own pointer
// unregistered.
[[nodiscard]] EFI_STATUS PointerRegistryStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
[[nodiscard]] EFI_STATUS PointerRegistryShutdown(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
