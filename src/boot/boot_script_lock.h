// Saving the boot script for the resume path. At DXE SMM ready-to-lock the table is closed and
// saved with its address; inside SMM the driver moves to its SMRAM copy of the record at SMM
// ready-to-lock, and saves the boot-time script and the record once the runtime phase begins.
// Each handler acts once however often its signal comes; a save the lock box service refused
// is made again at the next signal.
#pragma once

#include "lib/driver_state.h"
#include "platform/boot_script.h"
#include "platform/tables/smm_system_table.h"

namespace pcm {

// The record in use: the DXE-side record, replaced by the SMM-side one at SMM ready-to-lock.
// Null inside SMM while no DXE-side record has been published.
extern BOOT_SCRIPT_RECORD* ActiveRecord;
extern BOOT_SCRIPT_RECORD* SmmRecord;

void EFIAPI OnDxeSmmReadyToLock(EFI_EVENT event, void* context);
// Both runtime-phase signals.
EFI_STATUS EFIAPI OnRuntimePhase(const EFI_GUID* protocol, void* interface, EFI_HANDLE handle);
EFI_STATUS EFIAPI OnSmmReadyToLock(const EFI_GUID* protocol, void* interface, EFI_HANDLE handle);

}  // namespace pcm
