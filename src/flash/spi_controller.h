// The chipset's SPI flash controller: where the BIOS region of the flash lies in the 4 GiB
// address space, published as a platform configuration value; the controller's flash regions;
// the flash window marked for runtime use; and the SPI access interface through which flash
// part identification reaches the parts.
//
// Without a controller at PCI Express 0/31/5, or with its BAR unassigned, the start-up step
// reads no register behind the BAR and publishes, marks, locates and registers nothing.
#pragma once

#include "lib/driver_state.h"
#include "platform/protocols/spi_access.h"
#include "platform/tables/system_table.h"

namespace pcm {

// Where the BIOS region's mapped address (its low 32 bits) is published.
inline constexpr EFI_GUID BiosMappedBaseTokenSpace = {
    0xFFD4675E, 0xFF47, 0x46D9, {0xAC, 0x24, 0x8B, 0x33, 0x1F, 0x93, 0x77, 0x37}};
inline constexpr UINTN BiosMappedBaseToken = 0x00101026;

// Copies of the flash window settings, for runtime code to find through converted pointers.
extern UINT64 SpiWindowBase;
extern UINT64 SpiWindowSize;
extern UINT64 SpiBar;
// 0: one flash part, 1: two.
extern UINT8 FlashComponentCount;
// Base and limit of descriptor region 8.
extern UINT64 ExtraRegionBase;
extern UINT64 ExtraRegionLimit;
// The BIOS region's flash linear address, and its address in the memory map.
extern UINT64 BiosRegionBase;
extern UINT64 BiosMappedBase;
// Null when no SPI access interface was found (or inside SMM).
extern SPI_ACCESS_PROTOCOL* SpiAccess;

// The start-up step and its shutdown; both always succeed.
[[nodiscard]] EFI_STATUS SpiControllerStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
[[nodiscard]] EFI_STATUS SpiControllerShutdown(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
