#include "flash/spi_controller.h"

#include "boot/runtime_pointers.h"
#include "build_settings.h"
#include "flash/spi_flash_window.h"
#include "flash/spi_region_table.h"
#include "flash/spi_registers.h"
#include "lib/hardware_access.h"
#include "lib/mem.h"
#include "lib/pcd.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit UINT64 SpiWindowBase = 0;
DRIVER_STATE constinit UINT64 SpiWindowSize = 0;
DRIVER_STATE constinit UINT64 SpiBar = 0;
DRIVER_STATE constinit UINT8 FlashComponentCount = 0;
DRIVER_STATE constinit UINT64 ExtraRegionBase = 0;
DRIVER_STATE constinit UINT64 ExtraRegionLimit = 0;
DRIVER_STATE constinit UINT64 BiosRegionBase = 0;
DRIVER_STATE constinit UINT64 BiosMappedBase = 0;
DRIVER_STATE constinit SPI_ACCESS_PROTOCOL* SpiAccess = nullptr;

namespace {

DRIVER_STATE constinit RegisteredPointer WindowBaseRegistration;
DRIVER_STATE constinit RegisteredPointer SpiBarRegistration;
DRIVER_STATE constinit RegisteredPointer SpiAccessRegistration;

constexpr UINT64 kFourGiB = 1ULL << 32;
// Density code d stands for 512 KiB << d.
constexpr UINT64 kSmallestPartBytes = 0x80000;

// The BAR of the controller, 0 when there is no controller or its BAR is unassigned: an absent
// function reads as all ones, which would put the registers at the top of the address space,
// and a zero BAR at the bottom of memory.
UINT64 ControllerBar() {
  UINTN function = PcieFunctionBase(spi::kBus, spi::kDevice, spi::kFunction);
  if (MmRead16(function + spi::kVendorIdRegister) == spi::kNoFunction) return 0;
  return MmRead32(function + spi::kBar0Register) & spi::kBarAddressMask;
}

void SelectDescriptorWord(UINT32 selector) {
  MmAndOr32(SpiBar + spi::kDescriptorControl, spi::kDescriptorSelectKeep, selector);
}

UINT32 DescriptorData() { return MmRead32(SpiBar + spi::kDescriptorData); }

// The bytes of all flash parts together, from the descriptor's component count and densities.
UINT64 FlashBytesFromDescriptor() {
  SelectDescriptorWord(spi::kSelectMapWord1);
  FlashComponentCount = static_cast<UINT8>(MmRead16(SpiBar + spi::kDescriptorData) >> 8 & 3);

  SelectDescriptorWord(spi::kSelectComponentWord0);
  UINT64 part1 = kSmallestPartBytes << (DescriptorData() & 0xF);
  UINT64 part2 = kSmallestPartBytes << (DescriptorData() >> 4 & 0xF);
  return part1 + (FlashComponentCount == 1 ? part2 : 0);
}

void ReadExtraRegion() {
  SelectDescriptorWord(spi::kSelectRegionWord8);
  ExtraRegionBase = (DescriptorData() & 0x7FFF) * spi::kRegionUnit;
  ExtraRegionLimit = DescriptorData() >> 4 & 0x07FFF000;
}

}  // namespace

EFI_STATUS SpiControllerStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  SpiWindowBase = FlashWindowBase;
  SpiWindowSize = FlashWindowSize;
  SpiBar = 0;
  BiosRegionBase = 0;
  FlashComponentCount = 0;
  SpiAccess = nullptr;

  SpiBar = ControllerBar();
  if (SpiBar == 0) return EFI_SUCCESS;

  UINT64 flash_bytes = FlashBytesFromDescriptor();
  ReadExtraRegion();
  BiosRegionBase = (MmRead32(SpiBar + spi::kFlashRegionBios) & 0x7FFF) * spi::kRegionUnit;
  BiosMappedBase = kFourGiB - flash_bytes + BiosRegionBase;
  PcdWrite32(BiosMappedBaseTokenSpace, BiosMappedBaseToken, static_cast<UINT32>(BiosMappedBase));

  MemZero(SpiRegionTable, sizeof SpiRegionTable);
  static_cast<void>(SpiRegionTableBuild(SpiRegionTable));  // always succeeds
  // Inside SMM the window is left alone and no interface located; the controller is still read.
  static_cast<void>(FlashWindowSetup());

  WindowBaseRegistration.Register(reinterpret_cast<void**>(&SpiWindowBase));
  SpiBarRegistration.Register(reinterpret_cast<void**>(&SpiBar));
  SpiAccessRegistration.Register(reinterpret_cast<void**>(&SpiAccess));
  return EFI_SUCCESS;
}

EFI_STATUS SpiControllerShutdown(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  static_cast<void>(SpiEventShutdown());  // always succeeds
  WindowBaseRegistration.Unregister();
  SpiBarRegistration.Unregister();
  SpiAccessRegistration.Unregister();
  return EFI_SUCCESS;
}

}  // namespace pcm
