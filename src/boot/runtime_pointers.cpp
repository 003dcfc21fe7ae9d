/*
 * Registers a runtime driver's pointers with a registry protocol, beginning with the pointer to
 * the registry itself. Start-up outside SMM settles whether the image is runtime code, then
 * locates the registry or waits for a notification of it. Until both conditions hold, registering
 * and unregistering answer EFI_ABORTED.
 */
#include "boot/runtime_pointers.h"

#include "boot/smm_detect.h"
#include "lib/protocols.h"
#include "platform/protocols/loaded_image.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit BOOLEAN IsRuntimeImage = FALSE;
DRIVER_STATE constinit POINTER_REGISTRY_PROTOCOL* PointerRegistry = nullptr;
DRIVER_STATE constinit EventSlot PointerRegistryEvent;

namespace {

// The registry gets the address of the variable, not the interface pointer stored in it.
void** RegistrySlot() { return reinterpret_cast<void**>(&PointerRegistry); }

bool LocateRegistry() { return !EFI_ERROR(ProtocolLocate(POINTER_REGISTRY_PROTOCOL_GUID, &PointerRegistry)); }

void EFIAPI OnPointerRegistry(EFI_EVENT event, void*) {
  // Returning here leaves the event open, so a later signal tries again.
  if (!LocateRegistry()) return;  // not installed yet
  // Does nothing outside a runtime image; a registry that refuses leaves nothing to undo.
  static_cast<void>(RuntimePointerRegister(RegistrySlot()));
  PointerRegistryEvent.CloseFromNotify(event);
}

}  // namespace

EFI_STATUS RuntimePointerRegister(void** pointer) {
  if (PointerRegistry == nullptr || !IsRuntimeImage) return EFI_ABORTED;
  return PointerRegistry->Register(pointer);
}

EFI_STATUS RuntimePointerUnregister(void** pointer) {
  if (PointerRegistry == nullptr || !IsRuntimeImage) return EFI_ABORTED;
  return PointerRegistry->Unregister(pointer);
}

void RegisteredPointer::Register(void** pointer) {
  // A refused pointer is not remembered, so Unregister does not try to withdraw it.
  if (!EFI_ERROR(RuntimePointerRegister(pointer))) pointer_ = pointer;
}

void RegisteredPointer::Unregister() {
  if (pointer_ == nullptr) return;
  // A registry that will not let go leaves nothing else to try.
  static_cast<void>(RuntimePointerUnregister(pointer_));
  // Forgotten even after a refusal, so a second call does nothing.
  pointer_ = nullptr;
}

EFI_STATUS PointerRegistryStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE*) {
  if (SmmBaseWhenInSmm() != nullptr) return EFI_SUCCESS;

  EFI_LOADED_IMAGE_PROTOCOL* image = nullptr;
  // Settled before the registry is located, because RuntimePointerRegister tests it on both paths
  // below. An image whose loaded-image protocol cannot be found counts as not runtime.
  IsRuntimeImage = !EFI_ERROR(ProtocolOnHandle(image_handle, &image)) && image->ImageCodeType == EfiRuntimeServicesCode;

  if (LocateRegistry()) {
    static_cast<void>(RuntimePointerRegister(RegistrySlot()));  // as in OnPointerRegistry
  } else {
    void* registration = nullptr;  // the notification locates without it
    PointerRegistryEvent.Set(
        ProtocolNotifyCreate(POINTER_REGISTRY_PROTOCOL_GUID, TPL_CALLBACK, OnPointerRegistry, nullptr, &registration));
  }
  return EFI_SUCCESS;
}

EFI_STATUS PointerRegistryShutdown(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // An event still open means the notification has not found the registry, so there is no
  // registration of its slot to withdraw.
  if (PointerRegistryEvent.IsOpen()) {
    PointerRegistryEvent.CloseIfOpen();
  } else if (PointerRegistry != nullptr && IsRuntimeImage) {
    static_cast<void>(RuntimePointerUnregister(RegistrySlot()));  // shutdown reports nothing
  }
  return EFI_SUCCESS;
}

}  // namespace pcm
