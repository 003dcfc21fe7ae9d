// The flash regions the driver keeps for its lifetime, looked up once at start-up: the data
// region and the data of the board's firmware volume for the active SKU. Outside SMM the slots
// (and the runtime services table) are handed to the pointer registry for conversion at
// run time; inside SMM the SMM variable interface is kept instead, or awaited.
#pragma once

#include "lib/driver_state.h"
#include "lib/protocol_notify.h"
#include "platform/protocols/smm_variable.h"
#include "platform/tables/smm_system_table.h"
#include "platform/tables/system_table.h"

namespace pcm {

inline constexpr EFI_GUID DataRegionGuid = {
    0xD9DDACA2, 0x0816, 0x48F3, {0xAD, 0xED, 0x6B, 0x71, 0x65, 0x6B, 0x24, 0x8A}};
// The key under which the board's firmware volume is found among the board regions.
inline constexpr UINT16 BoardVolumeKey = 0xFFFF;

// Null and 0 when the lookups failed.
extern void* DataRegionAddress;
extern UINT64 DataRegionSize;
extern void* BoardVolumeData;
// Outside SMM only.
extern EFI_RUNTIME_SERVICES* RuntimeServicesCopy;
extern EventSlot RegionExitEvent;
// Inside SMM only.
extern EFI_SMM_SYSTEM_TABLE2* RegionSmmServices;
extern EFI_SMM_VARIABLE_PROTOCOL* SmmVariable;
// Set when boot services end; a single byte, written by a notification.
extern volatile BOOLEAN RegionBootEnded;

// The start-up step; its status is not examined.
[[nodiscard]] EFI_STATUS FlashRegionsStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
// Withdraws what the start-up step registered: the exit-boot-services event, the three
// pointers or the wait for the SMM variable interface. The slots keep their values.
[[nodiscard]] EFI_STATUS FlashRegionsShutdown(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
