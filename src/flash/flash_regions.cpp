#include "flash/flash_regions.h"

#include "boot/runtime_pointers.h"
#include "boot/smm_detect.h"
#include "flash/flash_map.h"
#include "lib/firmware_tables.h"
#include "lib/unaligned.h"
#include "platform/firmware_volume.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit void* DataRegionAddress = nullptr;
DRIVER_STATE constinit UINT64 DataRegionSize = 0;
DRIVER_STATE constinit void* BoardVolumeData = nullptr;
DRIVER_STATE constinit EFI_RUNTIME_SERVICES* RuntimeServicesCopy = nullptr;
DRIVER_STATE constinit EventSlot RegionExitEvent;
DRIVER_STATE constinit EFI_SMM_SYSTEM_TABLE2* RegionSmmServices = nullptr;
DRIVER_STATE constinit EFI_SMM_VARIABLE_PROTOCOL* SmmVariable = nullptr;
DRIVER_STATE constinit volatile BOOLEAN RegionBootEnded = FALSE;

namespace {

// The key of the wait for the SMM variable interface, kept so that shutdown can withdraw it.
DRIVER_STATE constinit void* SmmVariableRegistration = nullptr;

// Where the board volume's data begins: HeaderLength bytes in. A region too short to hold that
// field, or a header longer than the region, leaves nothing inside the region to point at.
void* VolumeData(EFI_PHYSICAL_ADDRESS volume, UINT64 size) {
  constexpr UINT64 kLengthFieldEnd = offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) + sizeof(UINT16);
  if (size < kLengthFieldEnd) return nullptr;
  auto* bytes = reinterpret_cast<UINT8*>(volume);
  const UINT16 header_length = LoadU16(bytes + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength));
  return header_length > size ? nullptr : bytes + header_length;
}

// The slots whose contents runtime code uses, in the order the registry is given them.
void ForEachRuntimeSlot(EFI_STATUS (*registration)(void**)) {
  // Without a registry or outside a runtime image this does nothing; a refusal leaves a slot
  // unconverted, which nothing here can repair.
  static_cast<void>(registration(reinterpret_cast<void**>(&RuntimeServicesCopy)));
  static_cast<void>(registration(&DataRegionAddress));
  static_cast<void>(registration(&BoardVolumeData));
}

void EFIAPI FlashRegionsExitNotify(EFI_EVENT event, void*) {
  RegionBootEnded = TRUE;
  RegionExitEvent.CloseFromNotify(event);
}

EFI_STATUS EFIAPI SmmVariableNotify(const EFI_GUID*, void*, EFI_HANDLE) {
  return SmmProtocolLocate(*RegionSmmServices, &SmmVariable);
}

EFI_STATUS SmmRegionsStartup(EFI_SMM_BASE2_PROTOCOL* smm_base) {
  EFI_STATUS status = smm_base->GetSmstLocation(smm_base, &RegionSmmServices);
  if (EFI_ERROR(status)) return status;
  status = SmmProtocolLocate(*RegionSmmServices, &SmmVariable);
  if (!EFI_ERROR(status)) return status;
  return RegionSmmServices->SmmRegisterProtocolNotify(&EFI_SMM_VARIABLE_PROTOCOL_GUID, SmmVariableNotify,
                                                      &SmmVariableRegistration);
}

}  // namespace

EFI_STATUS FlashRegionsStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  DataRegionAddress = FlashMapFindAddress(DataRegionGuid, 1);
  DataRegionSize = FlashMapFindSize(DataRegionGuid, 1);
  EFI_PHYSICAL_ADDRESS volume = 0;
  UINT64 volume_size = 0;
  if (!EFI_ERROR(FlashMapFindForSku(BoardVolumeKey, 1, &volume, &volume_size)))
    BoardVolumeData = VolumeData(volume, volume_size);

  if (EFI_SMM_BASE2_PROTOCOL* smm_base = SmmBaseWhenInSmm()) return SmmRegionsStartup(smm_base);

  RuntimeServicesCopy = RuntimeServices;
  ForEachRuntimeSlot(RuntimePointerRegister);
  EFI_EVENT event = nullptr;
  EFI_STATUS status = BootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, FlashRegionsExitNotify, nullptr,
                                                  &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, &event);
  RegionExitEvent.Set(event);
  return status;
}

EFI_STATUS FlashRegionsShutdown(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  RegionExitEvent.CloseIfOpen();
  if (RuntimeServicesCopy != nullptr) ForEachRuntimeSlot(RuntimePointerUnregister);
  if (SmmVariableRegistration != nullptr) {
    // A null function withdraws the registration; a refusal leaves nothing else to try.
    static_cast<void>(RegionSmmServices->SmmRegisterProtocolNotify(&EFI_SMM_VARIABLE_PROTOCOL_GUID, nullptr,
                                                                   &SmmVariableRegistration));
  }
  return EFI_SUCCESS;
}

}  // namespace pcm
