// An image that holds each memory-mapped primitive as the driver image compiles it (same flags,
// link-time optimisation inlining the backend), one per function, so that check_mmio_widths.sh
// can read its instructions. The entry point only keeps them referenced; it never runs.
#include "lib/hardware_access.h"
#include "platform/tables/system_table.h"

extern "C" {

__attribute__((noinline)) UINT16 CheckMmRead16(UINTN address) { return pcm::MmRead16(address); }
__attribute__((noinline)) UINT32 CheckMmRead32(UINTN address) { return pcm::MmRead32(address); }
__attribute__((noinline)) UINT8 CheckMmWrite8(UINTN address, UINT8 value) { return pcm::MmWrite8(address, value); }
__attribute__((noinline)) UINT16 CheckMmWrite16(UINTN address, UINT16 value) { return pcm::MmWrite16(address, value); }
__attribute__((noinline)) UINT32 CheckMmWrite32(UINTN address, UINT32 value) { return pcm::MmWrite32(address, value); }
__attribute__((noinline)) UINT64 CheckMmWrite64(UINTN address, UINT64 value) { return pcm::MmWrite64(address, value); }
__attribute__((noinline)) UINT32 CheckMmAndOr32(UINTN address, UINT32 mask, UINT32 bits) {
  return pcm::MmAndOr32(address, mask, bits);
}
__attribute__((noinline)) UINT32 CheckPcieRead32(UINT32 encoded) { return pcm::PcieRead32(encoded); }

EFI_STATUS EFIAPI MmioWidthsEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
  UINTN address = reinterpret_cast<UINTN>(image);
  UINT32 value = static_cast<UINT32>(reinterpret_cast<UINTN>(system_table));
  return CheckMmRead16(address) + CheckMmRead32(address) + CheckMmWrite8(address, static_cast<UINT8>(value)) +
         CheckMmWrite16(address, static_cast<UINT16>(value)) + CheckMmWrite32(address, value) +
         CheckMmWrite64(address, value * 3ULL) + CheckMmAndOr32(address, value, value >> 1) + CheckPcieRead32(value);
}
}
