// SMM detection and the exit-boot-services hook: inside SMM the driver keeps the SMM system
// table; outside it learns when boot services end, after which flash lookups are refused.
#pragma once

#include "lib/driver_state.h"
#include "lib/protocol_notify.h"
#include "platform/tables/smm_system_table.h"
#include "platform/tables/system_table.h"

namespace pcm {

// Set inside SMM only.
extern EFI_SMM_SYSTEM_TABLE2* SmmServices;
// Set when boot services end; a single byte, written at TPL_NOTIFY and read below it.
extern volatile BOOLEAN ExitBootServicesSeen;
// Created outside SMM only.
extern EventSlot ExitBootServicesEvent;

// The start-up step: the failing status of GetSmstLocation inside SMM, else EFI_SUCCESS.
[[nodiscard]] EFI_STATUS ExitBootServicesStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
[[nodiscard]] EFI_STATUS ExitBootServicesShutdown(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
