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

// The resume path restores these to where they came from; true once the lock box holds the
// content and lets it be restored so. A lock box saved by an earlier try that stopped short of
// its attributes is there already, and only its attributes are set again.
bool SaveRestorableInPlace(const EFI_GUID& guid, const void* buffer, UINTN length) {
  EFI_STATUS status = LockBoxSave(&guid, buffer, length);
  if (EFI_ERROR(status) && status != EFI_ALREADY_STARTED) return false;
  return !EFI_ERROR(LockBoxSetAttributes(&guid, LOCK_BOX_ATTRIBUTE_RESTORE_IN_PLACE));
}

// Closes the table and saves it with its address, unless that has been done. The record counts
// as locked only once both are saved: a save the service refused is tried again at the next
// signal, instead of leaving the resume path without a protected copy for good.
void LockTable() {
  BOOT_SCRIPT_RECORD* record = ActiveRecord;
  if (record == nullptr || record->Locked) return;
  static_cast<void>(BootScriptClose(*record));  // a table that cannot be closed is saved as it is
  // Without a table there is only its address, 0, to keep.
  if ((record->TableAddress == 0 || SaveRestorableInPlace(BOOT_SCRIPT_TABLE_LOCK_BOX_GUID, TableOf(*record),
                                                          UINTN{record->TablePages} * EFI_PAGE_SIZE)) &&
      SaveRestorableInPlace(BOOT_SCRIPT_TABLE_ADDRESS_LOCK_BOX_GUID, &record->TableAddress,
                            sizeof record->TableAddress))
    record->Locked = 1;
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
  // Without the protected copy back the table in memory is unprotected, and not the script to
  // resume with: nothing is kept, and the other runtime-phase signal tries again.
  if (EFI_ERROR(LockBoxRestore(&BOOT_SCRIPT_TABLE_LOCK_BOX_GUID, nullptr, nullptr))) return EFI_SUCCESS;
  // A script longer than its table would have the service read past the table's memory.
  if (TerminatedScriptLength(*record) != 0)
    static_cast<void>(LockBoxSave(&BOOT_TIME_SCRIPT_LOCK_BOX_GUID, TableOf(*record), record->BootTimeLength));
  record->RuntimePhase = 1;
  record->ResumeCopy = 1;
  // The record's lock box is the resume path's last resort; nothing here could stand in for it.
  static_cast<void>(SaveRestorableInPlace(BOOT_SCRIPT_RECORD_LOCK_BOX_GUID, record, sizeof *record));
  record->ResumeCopy = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OnSmmReadyToLock(const EFI_GUID*, void*, EFI_HANDLE) {
  // SMM's ready-to-lock comes after DXE's, so nothing outside SMM is asked whether that came. The
  // table is closed and saved here unless the DXE side has done it, or an earlier signal has.
  LockTable();
  if (SmmRecord == ActiveRecord) return EFI_SUCCESS;
  if (ActiveRecord != nullptr && SmmRecord->TableAddress == 0) {
    MemCopy(SmmRecord, ActiveRecord, sizeof *SmmRecord);
    SmmRecord->SmmCopy = 1;
  }
  ActiveRecord = SmmRecord;
  return EFI_SUCCESS;
}

}  // namespace pcm
