#include "boot/boot_script_startup.h"

#include "boot/boot_script_lock.h"
#include "boot/smm_detect.h"
#include "lib/firmware_tables.h"
#include "lib/mem.h"
#include "lib/pcd.h"
#include "lib/protocol_notify.h"
#include "platform/boot_script.h"
#include "platform/protocols/smm_ready_to_lock.h"
#include "platform/protocols/smm_runtime_phase.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit EFI_SMM_SYSTEM_TABLE2* SmmSystemTable = nullptr;
DRIVER_STATE constinit EFI_EVENT ReadyToLockEvent = nullptr;
DRIVER_STATE constinit BOOLEAN DxeRecordOwned = FALSE;
DRIVER_STATE constinit BOOLEAN SmmRecordOwned = FALSE;

namespace {

// The resume path and the modules that append to the script find the record in a firmware
// reserved page below 4 GiB.
constexpr EFI_PHYSICAL_ADDRESS kHighestRecordAddress = 0xFFFFFFFF;

// The SMM notifications, withdrawn at shutdown in this order.
enum SmmNotification { kExitBootServicesPhase, kLegacyBootPhase, kSmmReadyToLock, kSmmNotifications };
constexpr const EFI_GUID* kSmmNotificationProtocols[kSmmNotifications] = {
    &SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID, &SMM_LEGACY_BOOT_PROTOCOL_GUID, &EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID};
DRIVER_STATE constinit void* SmmRegistrations[kSmmNotifications] = {};

BOOT_SCRIPT_RECORD* PublishedRecord(UINTN token) {
  return reinterpret_cast<BOOT_SCRIPT_RECORD*>(UINTN{PcdRead64(BOOT_SCRIPT_TOKEN_SPACE_GUID, token)});
}

// Zeroed first: a module told of the address as it is published must find a clean record. A
// record that cannot be published is of no use to anyone, and the caller gives it back.
bool ZeroAndPublish(UINTN token, BOOT_SCRIPT_RECORD* record) {
  MemZero(record, sizeof *record);
  return !EFI_ERROR(PcdWrite64(BOOT_SCRIPT_TOKEN_SPACE_GUID, token, reinterpret_cast<UINTN>(record)));
}

void Unpublish(UINTN token) {
  // The record is gone either way; a database that refuses keeps a stale address it cannot be
  // made to drop.
  static_cast<void>(PcdWrite64(BOOT_SCRIPT_TOKEN_SPACE_GUID, token, 0));
}

void SmmNotify(SmmNotification notification, EFI_SMM_NOTIFY_FN function) {
  // A registration refused leaves its slot empty, and shutdown has nothing to withdraw.
  static_cast<void>(SmmSystemTable->SmmRegisterProtocolNotify(kSmmNotificationProtocols[notification], function,
                                                              &SmmRegistrations[notification]));
}

void DxeRecordStartup() {
  ActiveRecord = PublishedRecord(BOOT_SCRIPT_RECORD_TOKEN);
  if (ActiveRecord != nullptr) return;
  EFI_PHYSICAL_ADDRESS page = kHighestRecordAddress;
  if (EFI_ERROR(BootServices->AllocatePages(AllocateMaxAddress, EfiReservedMemoryType, 1, &page))) return;
  auto* record = reinterpret_cast<BOOT_SCRIPT_RECORD*>(UINTN{page});
  if (!ZeroAndPublish(BOOT_SCRIPT_RECORD_TOKEN, record)) {
    static_cast<void>(BootServices->FreePages(page, 1));  // the page was ours a moment ago
    return;
  }
  DxeRecordOwned = TRUE;
  ActiveRecord = record;
  void* registration = nullptr;  // not kept: the notification locates without it
  ReadyToLockEvent = ProtocolNotifyCreate(EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, TPL_CALLBACK, OnDxeSmmReadyToLock,
                                          nullptr, &registration);
}

// Null when there is none to be had; the owner of a new record also waits for the runtime phase.
BOOT_SCRIPT_RECORD* SmmSideRecord() {
  if (BOOT_SCRIPT_RECORD* published = PublishedRecord(SMM_BOOT_SCRIPT_RECORD_TOKEN)) return published;
  void* pool = nullptr;
  if (EFI_ERROR(SmmSystemTable->SmmAllocatePool(EfiRuntimeServicesData, sizeof(BOOT_SCRIPT_RECORD), &pool)))
    return nullptr;
  auto* record = static_cast<BOOT_SCRIPT_RECORD*>(pool);
  if (!ZeroAndPublish(SMM_BOOT_SCRIPT_RECORD_TOKEN, record)) {
    static_cast<void>(SmmSystemTable->SmmFreePool(pool));  // the pool was ours a moment ago
    return nullptr;
  }
  SmmRecordOwned = TRUE;
  SmmNotify(kExitBootServicesPhase, OnRuntimePhase);
  SmmNotify(kLegacyBootPhase, OnRuntimePhase);
  return record;
}

void SmmRecordStartup(EFI_SMM_BASE2_PROTOCOL* smm_base) {
  ActiveRecord = PublishedRecord(BOOT_SCRIPT_RECORD_TOKEN);
  EFI_SMM_SYSTEM_TABLE2* smst = nullptr;
  if (EFI_ERROR(smm_base->GetSmstLocation(smm_base, &smst))) return;
  SmmSystemTable = smst;
  SmmRecord = SmmSideRecord();
  if (SmmRecord != nullptr) SmmNotify(kSmmReadyToLock, OnSmmReadyToLock);
}

}  // namespace

EFI_STATUS BootScriptStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  if (EFI_SMM_BASE2_PROTOCOL* smm_base = SmmBaseWhenInSmm()) {
    SmmRecordStartup(smm_base);
  } else {
    DxeRecordStartup();
  }
  return EFI_SUCCESS;
}

EFI_STATUS BootScriptShutdown(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // Shutdown reports nothing. What is closed or freed is forgotten, so that a second shutdown
  // releases nothing twice; withdrawing a registration again is merely refused.
  if (ReadyToLockEvent != nullptr) static_cast<void>(BootServices->CloseEvent(ReadyToLockEvent));
  ReadyToLockEvent = nullptr;
  if (SmmSystemTable != nullptr) {
    for (int notification = 0; notification < kSmmNotifications; ++notification) {
      if (SmmRegistrations[notification] == nullptr) continue;
      static_cast<void>(SmmSystemTable->SmmRegisterProtocolNotify(kSmmNotificationProtocols[notification], nullptr,
                                                                  &SmmRegistrations[notification]));
    }
  }
  if (DxeRecordOwned) {
    static_cast<void>(BootServices->FreePages(reinterpret_cast<UINTN>(ActiveRecord), 1));
    Unpublish(BOOT_SCRIPT_RECORD_TOKEN);
    DxeRecordOwned = FALSE;
  }
  if (SmmSystemTable != nullptr && SmmRecordOwned) {
    static_cast<void>(SmmSystemTable->SmmFreePool(SmmRecord));
    Unpublish(SMM_BOOT_SCRIPT_RECORD_TOKEN);
    SmmRecordOwned = FALSE;
  }
  return EFI_SUCCESS;
}

}  // namespace pcm
