// The remaining boot services: time, counters, memory helpers, the watchdog and the end of boot
// services.
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <limits>

#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"

namespace sim::boot {

EFI_STATUS EFIAPI Stall(UINTN Microseconds) {
  Firmware& firmware = EnterService("Stall", TPL_HIGH_LEVEL);
  constexpr UINTN kLongest = std::numeric_limits<UINT64>::max() / 1000;
  firmware.Events().RunClock(std::min(Microseconds, kLongest) * 1000);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64* Count) {
  Firmware& firmware = EnterService("GetNextMonotonicCount", TPL_HIGH_LEVEL);
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  *Count = firmware.NextMonotonicCount();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetWatchdogTimer(UINTN Timeout, UINT64 WatchdogCode, UINTN, CHAR16*) {
  Firmware& firmware = EnterService("SetWatchdogTimer", TPL_CALLBACK);
  // Codes up to 0xFFFF belong to the firmware; a timeout of 0 disarms without a code check.
  if (Timeout != 0 && WatchdogCode <= 0xFFFF) return EFI_INVALID_PARAMETER;
  firmware.SetWatchdogTimeout(Timeout);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CalculateCrc32(const VOID* Data, UINTN DataSize, UINT32* Crc32Out) {
  EnterService("CalculateCrc32", TPL_HIGH_LEVEL);
  if (Data == nullptr || DataSize == 0 || Crc32Out == nullptr) return EFI_INVALID_PARAMETER;
  *Crc32Out = static_cast<UINT32>(crc32(0, static_cast<const Bytef*>(Data), static_cast<uInt>(DataSize)));
  return EFI_SUCCESS;
}

VOID EFIAPI CopyMem(VOID* Destination, const VOID* Source, UINTN Length) {
  EnterService("CopyMem", TPL_HIGH_LEVEL);
  if (Length != 0) std::memmove(Destination, Source, Length);
}

VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value) {
  EnterService("SetMem", TPL_HIGH_LEVEL);
  if (Size != 0) std::memset(Buffer, Value, Size);
}

// There is no memory map to keep current, so MapKey is not checked.
EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE ImageHandle, UINTN) {
  Firmware& firmware = EnterService("ExitBootServices", TPL_APPLICATION);
  if (!firmware.Database().IsValid(ImageHandle)) return EFI_INVALID_PARAMETER;
  return firmware.ExitBootServices();
}

EFI_STATUS EFIAPI Reserved() {
  Firmware::Current().RecordFault("call through the Reserved member of the boot services table");
  return EFI_UNSUPPORTED;
}

}  // namespace sim::boot
