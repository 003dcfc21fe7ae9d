#include "boot/shared_interfaces.h"

#include "boot/smm_detect.h"
#include "lib/pool.h"
#include "lib/protocols.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit ListEntry* SharedList = nullptr;
DRIVER_STATE constinit SHARED_STATE_RECORD* SharedState = nullptr;

namespace {

// Indexed like Flags: elements 2 and 3 start at 1, the other three at 0.
constexpr UINT8 kInitialStateFlags[] = {0, 0, 1, 1, 0};

void** SharedListSlot() { return reinterpret_cast<void**>(&SharedList); }

// The services the list is found or made with, from the one table or the other: the two tables
// give them the same shape.
struct ListServices {
  EFI_LOCATE_PROTOCOL locate;
  EFI_ALLOCATE_POOL allocate;
  EFI_INSTALL_PROTOCOL_INTERFACE install;
  EFI_MEMORY_TYPE pool_type;
};

}  // namespace

// Inside SMM the list lives in SMRAM, where the modules that share it there can trust it.
EFI_STATUS SharedListStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  ListServices services = {BootServices->LocateProtocol, BootServices->AllocatePool,
                           BootServices->InstallProtocolInterface, EfiBootServicesData};
  if (EFI_SMM_BASE2_PROTOCOL* smm_base = SmmBaseWhenInSmm()) {
    EFI_SMM_SYSTEM_TABLE2* smst = nullptr;
    EFI_STATUS status = smm_base->GetSmstLocation(smm_base, &smst);
    if (EFI_ERROR(status)) return status;
    services = {smst->SmmLocateProtocol, smst->SmmAllocatePool, smst->SmmInstallProtocolInterface,
                EfiRuntimeServicesData};
  }
  EFI_STATUS status = services.locate(&SHARED_LIST_PROTOCOL_GUID, nullptr, SharedListSlot());
  // As for the state record: only an absent list is this driver's to make.
  if (status != EFI_NOT_FOUND) return status;
  if (EFI_ERROR(services.allocate(services.pool_type, sizeof(ListEntry), SharedListSlot())))
    return EFI_OUT_OF_RESOURCES;
  ListHeadInit(SharedList);
  EFI_HANDLE handle = nullptr;
  return services.install(&handle, &SHARED_LIST_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, SharedList);
}

EFI_STATUS SharedStateStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  EFI_STATUS status = ProtocolLocate(SHARED_STATE_PROTOCOL_GUID, &SharedState);
  // Only an absent record is this driver's to create: a lookup that failed otherwise may have
  // missed the one another module made, and a second record would split the state they share.
  if (status != EFI_NOT_FOUND) return status;

  PoolPtr<SHARED_STATE_RECORD> record(static_cast<SHARED_STATE_RECORD*>(PoolAllocZero(sizeof(SHARED_STATE_RECORD))));
  if (!record) return EFI_OUT_OF_RESOURCES;
  // Zeroed pool: the reserved bytes and both values already hold their initial 0.
  for (UINTN i = 0; i < sizeof kInitialStateFlags; ++i) record->Flags[i] = kInitialStateFlags[i];

  EFI_HANDLE handle = nullptr;
  status = ProtocolInstall(&handle, SHARED_STATE_PROTOCOL_GUID, record.get());
  if (EFI_ERROR(status)) return status;  // the record goes back to pool; SharedState stays null
  SharedState = record.release();
  return EFI_SUCCESS;
}

}  // namespace pcm
