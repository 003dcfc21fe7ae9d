#include "boot/tsc_frequency.h"

#include "lib/arith.h"
#include "lib/config_table.h"
#include "lib/firmware_tables.h"
#include "lib/hardware_access.h"
#include "lib/hob_list.h"
#include "lib/pool.h"
#include "lib/unaligned.h"
#include "platform/status.h"
#include "platform/tables/tsc_frequency.h"

namespace pcm {

namespace {

constexpr UINT16 kSystemControlPort = 0x61;
constexpr UINT8 kTimer2Gate = 1 << 0;
constexpr UINT8 kSpeakerData = 1 << 1;
constexpr UINT8 kTimer2Output = 1 << 5;

constexpr UINT16 kTimerCommandPort = 0x43;
constexpr UINT16 kTimer2DataPort = 0x42;
constexpr UINT8 kReadBackStatusOfTimer2 = 0xE8;
constexpr UINT8 kTimer2LowHighMode0Binary = 0xB0;
constexpr UINT8 kSelectTimer2 = 0x80;
constexpr UINT8 kModeBits = 0x3F;  // access mode, operating mode and BCD, as the status shows them
constexpr UINT8 kLowHighMode3Binary = 0x36;
constexpr UINT8 kSpeakerCountLow = 0x00;
constexpr UINT8 kSpeakerCountHigh = 0x05;

// 1193 clocks of the 8254's 1.193182 MHz input, taken as exactly 1 ms.
constexpr UINT8 kIntervalCountLow = 0xA9;
constexpr UINT8 kIntervalCountHigh = 0x04;
constexpr UINT32 kIntervalsPerSecond = 1000;

// Reads of port 0x61 before a timer that never runs out is given up: 1 ms even at 7.6 ns a
// read, far faster than a port read reaches the chipset (hundreds of nanoseconds on hardware,
// microseconds in a virtual machine), and no more than a fraction of a second when it fails.
constexpr UINT32 kOutputPollLimit = 1U << 17;

bool WaitForTimer2Output() {
  for (UINT32 polls = 0; polls < kOutputPollLimit; ++polls)
    if (PortRead8(kSystemControlPort) & kTimer2Output) return true;
  return false;
}

// A HOB whose data area is too short to hold the frequency carries none.
const EFI_HOB_GUID_TYPE* HobCarryingFrequency() {
  const EFI_HOB_GUID_TYPE* hob = GuidHobFindFirst(TSC_FREQUENCY_GUID);
  if (hob == nullptr || LoadU16(reinterpret_cast<const UINT8*>(hob) + offsetof(EFI_HOB_GENERIC_HEADER, HobLength)) <
                            sizeof(EFI_HOB_GUID_TYPE) + sizeof(UINT64))
    return nullptr;
  return hob;
}

}  // namespace

EFI_STATUS TscMeasure(UINT64* hz) {
  const bool interrupts_were_enabled = IrqEnabled();
  if (interrupts_were_enabled) IrqDisable();

  const UINT8 saved_control = PortRead8(kSystemControlPort);
  PortWrite8(kTimerCommandPort, kReadBackStatusOfTimer2);
  const UINT8 saved_mode = PortRead8(kTimer2DataPort);

  PortWrite8(kSystemControlPort, static_cast<UINT8>((saved_control & ~kSpeakerData) | kTimer2Gate));
  PortWrite8(kTimerCommandPort, kTimer2LowHighMode0Binary);
  PortWrite8(kTimer2DataPort, kIntervalCountLow);
  PortWrite8(kTimer2DataPort, kIntervalCountHigh);
  // The first read after programming the count may still show the previous output.
  PortRead8(kSystemControlPort);

  const UINT64 start = ReadTsc();
  const bool ran_out = WaitForTimer2Output();
  const UINT64 end = ReadTsc();

  PortWrite8(kTimerCommandPort, static_cast<UINT8>((saved_mode & kModeBits) | kSelectTimer2));
  if ((saved_mode & kModeBits) == kLowHighMode3Binary) {
    PortWrite8(kTimer2DataPort, kSpeakerCountLow);
    PortWrite8(kTimer2DataPort, kSpeakerCountHigh);
  }
  PortWrite8(kSystemControlPort, saved_control);
  if (interrupts_were_enabled) IrqEnable();

  if (!ran_out) return EFI_TIMEOUT;
  *hz = Mul64By32(end - start, kIntervalsPerSecond);
  return EFI_SUCCESS;
}

EFI_STATUS TscFrequencyStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  void* installed = nullptr;
  if (!EFI_ERROR(ConfigTableFind(TSC_FREQUENCY_GUID, &installed)) && installed != nullptr) return EFI_SUCCESS;

  PoolPtr<UINT64> frequency(static_cast<UINT64*>(PoolAlloc(sizeof(UINT64))));
  if (!frequency) return EFI_OUT_OF_RESOURCES;
  if (const EFI_HOB_GUID_TYPE* hob = HobCarryingFrequency()) {
    *frequency.get() = LoadU64(hob + 1);
  } else {
    EFI_STATUS status = TscMeasure(frequency.get());
    if (EFI_ERROR(status)) return status;
  }
  EFI_STATUS status = BootServices->InstallConfigurationTable(&TSC_FREQUENCY_GUID, frequency.get());
  if (EFI_ERROR(status)) return status;
  // The firmware keeps the buffer for as long as the table is published.
  static_cast<void>(frequency.release());
  return EFI_SUCCESS;
}

}  // namespace pcm
