#include "flash/flash_part_probe.h"

#include "build_settings.h"
#include "diag/post_code.h"
#include "flash/flash_device.h"
#include "flash/sfdp.h"
#include "flash/spi_controller.h"
#include "lib/hardware_access.h"
#include "platform/status.h"

namespace pcm {

namespace {

// Parallel flash commands, each one byte store.
constexpr UINT8 kUnlockFirst = 0xAA;
constexpr UINT8 kUnlockSecond = 0x55;
constexpr UINT8 kReadIdentifier = 0x90;
constexpr UINT8 kThreeCycleExit = 0xF0;
constexpr UINT8 kOneCycleExit = 0xFF;

constexpr UINT8 kSpiComponent = 0;

// A technician sees the SPI probe begin, whether or not the part then answers.
void ReportProbePostCode() {
  if (PostCodeEnabled()) static_cast<void>(PostCodeReport(kSpiProbePostCode));  // returns its argument
}

EFI_STATUS Matches(UINT16 identification, const FlashDevice& device) {
  // The parallel reads are 16 bits wide, so the record's ID is cut to its low 16 bits before
  // comparing.
  return identification == static_cast<UINT16>(device.DeviceId) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// A parallel part sits in the flash window the platform declares: a store anywhere else, at 0
// above all, would reach whatever else answers there. An address below the window has an
// offset past its end.
bool InFlashWindow(UINT64 address, UINT64 bytes) {
  UINT64 offset = address - FlashWindowBase;
  return address != 0 && offset < FlashWindowSize && FlashWindowSize - offset >= bytes;
}

EFI_STATUS ThreeCycleProbe(const FlashDevice& device) {
  const auto& params = *static_cast<const MappedFlashParams*>(device.InterfaceParams);
  if (!InFlashWindow(params.IdAddress, sizeof(UINT16)) || !InFlashWindow(params.FirstCommandAddress, 1) ||
      !InFlashWindow(params.SecondCommandAddress, 1))
    return EFI_UNSUPPORTED;
  MmWrite8(params.FirstCommandAddress, kUnlockFirst);
  MmWrite8(params.SecondCommandAddress, kUnlockSecond);
  MmWrite8(params.FirstCommandAddress, kReadIdentifier);
  UINT16 identification = MmRead16(params.IdAddress);
  MmWrite8(params.FirstCommandAddress, kThreeCycleExit);
  return Matches(identification, device);
}

EFI_STATUS OneCycleProbe(const FlashDevice& device) {
  const auto& params = *static_cast<const MappedFlashParams*>(device.InterfaceParams);
  if (!InFlashWindow(params.IdAddress, sizeof(UINT16))) return EFI_UNSUPPORTED;
  MmWrite8(params.IdAddress, kReadIdentifier);
  UINT16 identification = MmRead16(params.IdAddress);
  MmWrite8(params.IdAddress, kOneCycleExit);
  return Matches(identification, device);
}

EFI_STATUS SpiProbe(FlashDevice& device) {
  ReportProbePostCode();
  if (SpiAccess == nullptr) return EFI_NOT_READY;
  auto& params = *static_cast<SpiFlashParams*>(device.InterfaceParams);

  if (device.DeviceId != SfdpDeviceId) {
    UINT32 id = 0;
    // The shift binds tighter than the mask, so the field is moved down to bit 0 first and then
    // isolated.
    UINT8 selector = params.Flags >> kSpiFlagIdSelectorShift & kSpiFlagFieldMask;
    // An ID that could not be read matches no candidate, not even one whose ID is 0.
    EFI_STATUS status = SpiAccess->ReadJedecId(SpiAccess, kSpiComponent, selector, &id);
    if (EFI_ERROR(status)) return status;
    return id == device.DeviceId ? EFI_SUCCESS : EFI_UNSUPPORTED;
  }

  EFI_STATUS status = SfdpDiscover(&params);
  if (EFI_ERROR(status)) return status;
  device.SizeCode = SizeCodeOf(params.DeviceSize);
  device.BlockSizeUnits = static_cast<UINT16>(params.EraseBlockSize / kFlashBlockUnitBytes);
  // On success EraseBlockSize is 4096, so the divisor is not zero; a DeviceSize of 0x1000000 gives
  // a BlockCount of 4096.
  device.BlockCount = static_cast<UINT16>(params.DeviceSize / params.EraseBlockSize);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS FlashDeviceProbe() {
  FlashDevice& device = *CurrentFlashDevice;
  switch (device.InterfaceType) {
    case kFlashParallelThreeCycle: return ThreeCycleProbe(device);
    case kFlashParallelOneCycle: return OneCycleProbe(device);
    case kFlashSpi: return SpiProbe(device);
    default: return EFI_UNSUPPORTED;
  }
}

}  // namespace pcm
