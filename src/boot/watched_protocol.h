// The wait for another module's interface that the start-up sequence registers last: the
// notification closes its own event once the interface is there.
#pragma once

#include "lib/driver_state.h"
#include "lib/protocol_notify.h"
#include "platform/tables/system_table.h"

namespace pcm {

// The notification's event, stored by WatchedProtocolStartup.
extern EventSlot StartupNotifyEvent;

// Registered for WATCHED_PROTOCOL_GUID by WatchedProtocolStartup.
void EFIAPI OnWatchedProtocol(EFI_EVENT event, void* context);

// The start-up step that registers the wait, at TPL_CALLBACK; always EFI_SUCCESS (a wait that
// could not be created leaves the event null).
[[nodiscard]] EFI_STATUS WatchedProtocolStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
// Undoes that step.
[[nodiscard]] EFI_STATUS StartupNotifyShutdown(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
