#include "boot/watched_protocol.h"

#include "lib/protocols.h"
#include "platform/protocols/shared_interfaces.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit EventSlot StartupNotifyEvent;

void EFIAPI OnWatchedProtocol(EFI_EVENT event, void*) {
  void* watched = nullptr;
  if (ProtocolLocate(WATCHED_PROTOCOL_GUID, &watched) == EFI_SUCCESS) StartupNotifyEvent.CloseFromNotify(event);
}

EFI_STATUS WatchedProtocolStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  void* registration = nullptr;  // not kept: the notification locates without it
  StartupNotifyEvent.Set(
      ProtocolNotifyCreate(WATCHED_PROTOCOL_GUID, TPL_CALLBACK, OnWatchedProtocol, nullptr, &registration));
  return EFI_SUCCESS;
}

EFI_STATUS StartupNotifyShutdown(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  StartupNotifyEvent.CloseIfOpen();
  return EFI_SUCCESS;
}

}  // namespace pcm
