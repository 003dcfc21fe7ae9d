// The records flash part identification builds for each candidate part it tries: the candidate
// as the platform configuration describes it, and the flash device record, with its interface
// parameters, that the probe and later flash code work on.
#pragma once

#include "lib/driver_state.h"
#include "platform/types.h"

namespace pcm {

enum FlashInterfaceType : UINT32 {
  kFlashParallelThreeCycle = 0,  // commands after the two unlock cycles
  kFlashParallelOneCycle = 1,
  kFlashParallelUnidentified = 2,  // accepted, never identified
  kFlashSpi = 3,
};

// A device ID that asks for identification by the part's SFDP tables instead of by its ID.
inline constexpr UINT32 SfdpDeviceId = 0x12345678;

inline constexpr UINTN kFlashDeviceInfoBytes = 16;
inline constexpr UINTN kFlashInterfaceParamsBytes = 64;
inline constexpr UINTN kFlashDeviceFieldBytes = 32;
// Block sizes are counted in these.
inline constexpr UINT32 kFlashBlockUnitBytes = 256;

// A candidate part, copied from its platform configuration values.
struct FlashCandidate {
  UINT32 Length;  // the byte size of the device information value, plus 12
  UINT8* InterfaceParams;
  UINT8 DeviceInfo[kFlashDeviceInfoBytes];
  UINT8 DeviceField1[kFlashDeviceFieldBytes];  // carried along, not interpreted
  UINT8 DeviceField2[kFlashDeviceFieldBytes];
};

struct MappedFlashParams {
  UINT64 IdAddress;  // where the identification word is read (and one-cycle commands go)
  UINT64 FirstCommandAddress;
  UINT64 SecondCommandAddress;
};

// SpiFlashParams.Flags
inline constexpr UINT32 kSpiFlag0 = 1U << 0;
inline constexpr UINT32 kSpiFlag1 = 1U << 1;
inline constexpr UINT32 kSpiFlag2 = 1U << 2;
inline constexpr UINT32 kSpiFlagWriteGranularity64 = 1U << 3;
inline constexpr UINT32 kSpiFlagIdSelectorShift = 4;  // bits 6:4, the form ReadJedecId is asked for
inline constexpr UINT32 kSpiFlagField7Shift = 7;      // bits 9:7
inline constexpr UINT32 kSpiFlagNonVolatileStatus = 1U << 10;
inline constexpr UINT32 kSpiFlagFieldMask = 7;

struct SpiFlashParams {
  UINT8 OpaqueBytes[12];  // [1] holds the 4 KiB erase opcode after SFDP discovery
  UINT32 Flags;
  UINT8 MoreOpaqueBytes[4];
  UINT32 DeviceSize;
  UINT32 EraseBlockSize;
  UINT32 OpaqueValue;
};
static_assert(sizeof(SpiFlashParams) == 32);

#pragma pack(push, 1)
struct FlashDevice {
  UINT32 InterfaceType;
  UINT32 DeviceId;
  UINT32 CarriedWord;  // not interpreted
  UINT8 SizeCode;
  UINT8 DeviceField1[kFlashDeviceFieldBytes];
  UINT8 DeviceField2[kFlashDeviceFieldBytes];
  UINT16 BlockSizeUnits;  // 256-byte units
  UINT16 BlockCount;
  UINT16 Reserved;        // always 0xFFFF
  void* InterfaceParams;  // MappedFlashParams for the parallel types, SpiFlashParams for SPI
};
#pragma pack(pop)
static_assert(sizeof(FlashDevice) == 91);

inline constexpr UINT8 kSizeCodeUnknown = 0xFF;

// The device in use: null until the first candidate is tried; afterwards the part found, or
// the last candidate probed when none answered.
extern FlashDevice* CurrentFlashDevice;

// Whether an interface parameter value of `size` bytes holds every field that a part of
// interface `type` (at most kFlashSpi) is probed with; a value of no bytes never does.
bool FlashParamsComplete(UINT8 type, UINTN size);

// 128 KiB to 64 MiB in powers of two as log2(bytes) - 16; any other size kSizeCodeUnknown.
UINT8 SizeCodeOf(UINT32 bytes);

// EFI_INVALID_PARAMETER for a null argument, EFI_DEVICE_ERROR for an interface type above SPI.
// The interface parameters go to the one record of their kind.
[[nodiscard]] EFI_STATUS FlashDeviceConvert(const FlashCandidate* candidate, FlashDevice* device);
[[nodiscard]] EFI_STATUS FlashDeviceSetCurrent(FlashDevice* device);

}  // namespace pcm
