// The start-up step and its shutdown for the shared boot script records. The first module to
// find a record's token empty creates the record, publishes its address and owns it; every
// later module only points at it. Outside SMM that is the DXE-side record and the wait for DXE SMM
// ready-to-lock; inside SMM the SMM-side record and the SMM notifications.
#pragma once

#include "lib/driver_state.h"
#include "platform/tables/smm_system_table.h"
#include "platform/tables/system_table.h"

namespace pcm {

// Set inside SMM only.
extern EFI_SMM_SYSTEM_TABLE2* SmmSystemTable;
// Created only by the owner of the DXE-side record.
extern EFI_EVENT ReadyToLockEvent;
extern BOOLEAN DxeRecordOwned;
extern BOOLEAN SmmRecordOwned;

// Always EFI_SUCCESS. When no record can be allocated or published nothing is kept, published or
// registered.
[[nodiscard]] EFI_STATUS BootScriptStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
// Withdraws the notifications, and frees and unpublishes the records this driver owns.
[[nodiscard]] EFI_STATUS BootScriptShutdown(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
