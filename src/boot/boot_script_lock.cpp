#include "boot/boot_script_lock.h"

#include "boot/boot_script_table.h"
#include "boot/lock_box.h"
#include "lib/mem.h"
#include "lib/protocols.h"
#include "platform/memory.h"
#include "platform/protocols/smm_ready_to_lock.h"
#include "platform/smm_lock_box.h"

namespace pcm {

DRIVER_STATE constinit BOOT_SCRIPT_RECORD* ActiveRecord = nullptr;
DRIVER_STATE constinit BOOT_SCRIPT_RECORD* SmmRecord = nullptr;

namespace {

void* TableOf(const BOOT_SCRIPT_RECORD& record) { return reinterpret_cast<void*>(UINTN{record.TableAddress}); }

// The resume path restores these to where they came from. Nothing here could make up for a lock
// box the service refuses, so its answers are not looked at.
void SaveRestorableInPlace(const EFI_GUID& guid, const void* buffer, UINTN length) {
  static_cast<void>(LockBoxSave(&guid, buffer, length));
  static_cast<void>(LockBoxSetAttributes(&guid, LOCK_BOX_ATTRIBUTE_RESTORE_IN_PLACE));
}

// Closes the table and saves it with its address, unless that has been done.
void LockTable() {
  BOOT_SCRIPT_RECORD* record = ActiveRecord;
  if (record == nullptr || record->Locked) return;
  static_cast<void>(BootScriptClose(*record));  // a table that cannot be closed is saved as it is
  record->Locked = 1;
  SaveRestorableInPlace(BOOT_SCRIPT_TABLE_LOCK_BOX_GUID, TableOf(*record), UINTN{record->TablePages} * EFI_PAGE_SIZE);
  SaveRestorableInPlace(BOOT_SCRIPT_TABLE_ADDRESS_LOCK_BOX_GUID, &record->TableAddress, sizeof record->TableAddress);
}

}  // namespace

void EFIAPI OnDxeSmmReadyToLock(EFI_EVENT, void*) {
  // The signal has no interface; only the status tells that it came.
  void* signal = nullptr;
  if (EFI_ERROR(ProtocolLocate(EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, &signal))) return;
  LockTable();
}

EFI_STATUS EFIAPI OnRuntimePhase(const EFI_GUID*, void*, EFI_HANDLE) {
  BOOT_SCRIPT_RECORD* record = ActiveRecord;
  if (record == nullptr || record->RuntimePhase) return EFI_SUCCESS;
  record->BootTimeLength = static_cast<UINT32>(record->ScriptLength + sizeof BOOT_SCRIPT_TERMINATE_ENTRY);
  // Whatever was written to the table since it was locked is undone before the script is kept.
  static_cast<void>(LockBoxRestore(&BOOT_SCRIPT_TABLE_LOCK_BOX_GUID, nullptr, nullptr));
  // A script longer than its table would have the service read past the table's memory.
  if (TerminatedScriptLength(*record) != 0)
    static_cast<void>(LockBoxSave(&BOOT_TIME_SCRIPT_LOCK_BOX_GUID, TableOf(*record), record->BootTimeLength));
  record->RuntimePhase = 1;
  record->ResumeCopy = 1;
  SaveRestorableInPlace(BOOT_SCRIPT_RECORD_LOCK_BOX_GUID, record, sizeof *record);
  record->ResumeCopy = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OnSmmReadyToLock(const EFI_GUID*, void*, EFI_HANDLE) {
  if (SmmRecord == ActiveRecord) return EFI_SUCCESS;
  // SMM's ready-to-lock comes after DXE's, so nothing outside SMM is asked whether that came. The
  // table is closed and saved here unless the DXE side has done it.
  LockTable();
  if (ActiveRecord != nullptr && SmmRecord->TableAddress == 0) {
    MemCopy(SmmRecord, ActiveRecord, sizeof *SmmRecord);
    SmmRecord->SmmCopy = 1;
  }
  ActiveRecord = SmmRecord;
  return EFI_SUCCESS;
}

}  // namespace pcm
