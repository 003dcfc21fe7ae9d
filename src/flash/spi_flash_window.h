// The runtime side of the SPI controller step: the memory-mapped flash window marked as memory
// runtime code may use, the SPI access interface located, and a note of boot services ending.
#pragma once

#include "lib/driver_state.h"
#include "lib/protocol_notify.h"
#include "platform/types.h"

namespace pcm {

// Set when boot services end; a single byte, written at TPL_NOTIFY.
extern volatile BOOLEAN SpiBootServicesEnded;
extern EventSlot SpiExitBootServicesEvent;

// EFI_NOT_READY inside SMM, where it does nothing; otherwise the status of the event's creation.
[[nodiscard]] EFI_STATUS FlashWindowSetup();

void EFIAPI OnSpiExitBootServices(EFI_EVENT event, void* context);
// Closes the exit-boot-services event if it was created.
[[nodiscard]] EFI_STATUS SpiEventShutdown();

}  // namespace pcm
