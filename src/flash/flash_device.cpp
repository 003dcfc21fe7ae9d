#include "flash/flash_device.h"

#include "lib/mem.h"
#include "lib/unaligned.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit FlashDevice* CurrentFlashDevice = nullptr;

namespace {

DRIVER_STATE constinit MappedFlashParams CurrentMappedParams = {};
DRIVER_STATE constinit SpiFlashParams CurrentSpiParams = {};

constexpr UINT8 kSmallestSizeCode = 1;  // 128 KiB
constexpr UINT8 kLargestSizeCode = 10;  // 64 MiB
constexpr UINT32 kSizeCodeBase = 0x10000;

// Device information value.
constexpr UINTN kInfoDeviceId = 0x04;
constexpr UINTN kInfoCarriedWord = 0x08;
constexpr UINTN kInfoBlockSizeUnits = 0x0C;
constexpr UINTN kInfoBlockCount = 0x0E;

// Interface parameter value.
constexpr UINTN kParamsIdAddress = 0x04;
constexpr UINTN kParamsFirstCommand = 0x0C;
constexpr UINTN kParamsSecondCommand = 0x14;
constexpr UINTN kParamsOpaqueBytes = 0x04;
constexpr UINTN kParamsFlagBytes = 0x10;
constexpr UINTN kParamsMoreOpaqueBytes = 0x18;
constexpr UINTN kParamsEraseBlockSize = 0x20;
constexpr UINTN kParamsOpaqueValue = 0x24;

// Only bit 0 of the byte counts: 0x01 and 0x03 set the flag, 0x02 does not.
UINT32 FlagIf(UINT8 flag_byte, UINT32 flag) { return (flag_byte & 1) != 0 ? flag : 0; }

// One parameter byte for each flag or field, in flag order.
UINT32 SpiFlags(const UINT8* flag_bytes) {
  // The two multi-bit fields are masked to three bits so that they cannot spill into their
  // neighbours. Bytes 1, 0, 0, 1, 2, 0, 1 give 0x001 | 0x008 | 0x020 | 0x400 = 0x429.
  return FlagIf(flag_bytes[0], kSpiFlag0) | FlagIf(flag_bytes[1], kSpiFlag1) | FlagIf(flag_bytes[2], kSpiFlag2) |
         FlagIf(flag_bytes[3], kSpiFlagWriteGranularity64) |
         (flag_bytes[4] & kSpiFlagFieldMask) << kSpiFlagIdSelectorShift |
         (flag_bytes[5] & kSpiFlagFieldMask) << kSpiFlagField7Shift | FlagIf(flag_bytes[6], kSpiFlagNonVolatileStatus);
}

void FillMappedParams(const UINT8* params) {
  CurrentMappedParams.IdAddress = LoadU64(params + kParamsIdAddress);
  CurrentMappedParams.FirstCommandAddress = LoadU64(params + kParamsFirstCommand);
  CurrentMappedParams.SecondCommandAddress = LoadU64(params + kParamsSecondCommand);
}

void FillSpiParams(const UINT8* params, UINT32 device_size) {
  MemCopy(CurrentSpiParams.OpaqueBytes, params + kParamsOpaqueBytes, sizeof CurrentSpiParams.OpaqueBytes);
  CurrentSpiParams.Flags = SpiFlags(params + kParamsFlagBytes);
  MemCopy(CurrentSpiParams.MoreOpaqueBytes, params + kParamsMoreOpaqueBytes, sizeof CurrentSpiParams.MoreOpaqueBytes);
  CurrentSpiParams.DeviceSize = device_size;
  CurrentSpiParams.EraseBlockSize = LoadU32(params + kParamsEraseBlockSize);
  CurrentSpiParams.OpaqueValue = LoadU32(params + kParamsOpaqueValue);
}

}  // namespace

bool FlashParamsComplete(UINT8 type, UINTN size) {
  // The parallel types' addresses in full; a part of an address would be taken for another one.
  constexpr UINT8 kBytesNeeded[] = {kParamsSecondCommand + sizeof(UINT64), kParamsIdAddress + sizeof(UINT64), 1, 1};
  return size >= kBytesNeeded[type];
}

UINT8 SizeCodeOf(UINT32 bytes) {
  // Only exact matches count: 16 MiB is 0x10000 << 8, so its code is 8, while 64 KiB would need
  // code 0 and is reported as unknown.
  for (UINT8 code = kSmallestSizeCode; code <= kLargestSizeCode; ++code)
    if (bytes == kSizeCodeBase << code) return code;
  return kSizeCodeUnknown;
}

EFI_STATUS FlashDeviceConvert(const FlashCandidate* candidate, FlashDevice* device) {
  if (candidate == nullptr || device == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8* info = candidate->DeviceInfo;
  UINT32 type = info[0];
  // Rejected before the first write, so a failed conversion leaves the device record and the
  // static parameters as they were.
  if (type > kFlashSpi) return EFI_DEVICE_ERROR;

  device->InterfaceType = type;
  device->DeviceId = LoadU32(info + kInfoDeviceId);
  device->CarriedWord = LoadU32(info + kInfoCarriedWord);
  device->BlockSizeUnits = LoadU16(info + kInfoBlockSizeUnits);
  device->BlockCount = LoadU16(info + kInfoBlockCount);
  device->Reserved = 0xFFFF;
  MemCopy(device->DeviceField1, candidate->DeviceField1, kFlashDeviceFieldBytes);
  MemCopy(device->DeviceField2, candidate->DeviceField2, kFlashDeviceFieldBytes);

  // Widening the first factor keeps the product unsigned; two 16-bit operands would multiply as
  // signed int. With 16 units and 4096 blocks, 16 * 4096 * 256 is 16 MiB.
  UINT32 device_size = UINT32{device->BlockSizeUnits} * device->BlockCount * kFlashBlockUnitBytes;
  device->SizeCode = SizeCodeOf(device_size);

  if (type == kFlashSpi) {
    FillSpiParams(candidate->InterfaceParams, device_size);
    device->InterfaceParams = &CurrentSpiParams;
  } else {
    FillMappedParams(candidate->InterfaceParams);
    device->InterfaceParams = &CurrentMappedParams;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FlashDeviceSetCurrent(FlashDevice* device) {
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  CurrentFlashDevice = device;
  return EFI_SUCCESS;
}

}  // namespace pcm
