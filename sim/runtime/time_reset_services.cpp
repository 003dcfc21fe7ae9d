// The runtime services besides variables. The simulated machine has no real-time clock, no
// virtual address map and no capsule support; a reset is recorded and the call returns.
#include <cstdio>

#include "sim/core/service_entry.h"
#include "sim/runtime/services.h"

namespace sim::runtime {

// Answers before looking at either pointer, so null arguments get the same status as valid ones
// and nothing is written through them.
EFI_STATUS EFIAPI GetTime(EFI_TIME*, EFI_TIME_CAPABILITIES*) {
  EnterService("GetTime", TPL_CALLBACK, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetTime(EFI_TIME*) {
  EnterService("SetTime", TPL_CALLBACK, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN*, BOOLEAN*, EFI_TIME*) {
  EnterService("GetWakeupTime", TPL_CALLBACK, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN, EFI_TIME*) {
  EnterService("SetWakeupTime", TPL_CALLBACK, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

// Host pointers stay where they are: the simulated operating system never maps the firmware anew.
EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR*) {
  EnterService("SetVirtualAddressMap", TPL_CALLBACK, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID**) {
  EnterService("ConvertPointer", TPL_NOTIFY, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

// The null check comes before the firmware is asked for a count, so a refused call never reaches
// the counter.
EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32* HighCount) {
  Firmware& firmware = EnterService("GetNextHighMonotonicCount", TPL_HIGH_LEVEL, ServiceClass::Runtime);
  if (HighCount == nullptr) return EFI_INVALID_PARAMETER;
  *HighCount = firmware.NextHighMonotonicCount();
  return EFI_SUCCESS;
}

// Leaves two records of the same request: a line of text among the effects, and the type and
// status as values through RecordReset.
VOID EFIAPI ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID*) {
  Firmware& firmware = EnterService("ResetSystem", TPL_HIGH_LEVEL, ServiceClass::Runtime);
  // Indexed by EFI_RESET_TYPE, so the order has to follow the enum, from EfiResetCold at 0 to
  // EfiResetPlatformSpecific at 3.
  static const char* const kTypes[] = {"cold", "warm", "shutdown", "platform-specific"};
  char text[80];
  // The longest text is 75 characters: 17 for "platform-specific", 16 hex digits, 20 decimal
  // digits and 22 of fixed wording, which fits the 80 bytes with its terminator. A type past the
  // last known one prints as "unknown" instead of indexing beyond the table.
  std::snprintf(text, sizeof text, "%s status 0x%llX data %zu bytes",
                ResetType <= EfiResetPlatformSpecific ? kTypes[ResetType] : "unknown",
                static_cast<unsigned long long>(ResetStatus), static_cast<size_t>(DataSize));
  firmware.Effects().Record(EffectKind::SystemReset, text);
  firmware.RecordReset({ResetType, ResetStatus});
}

EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER**, UINTN, EFI_PHYSICAL_ADDRESS) {
  EnterService("UpdateCapsule", TPL_CALLBACK, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER**, UINTN, UINT64*, EFI_RESET_TYPE*) {
  EnterService("QueryCapsuleCapabilities", TPL_CALLBACK, ServiceClass::Runtime);
  return EFI_UNSUPPORTED;
}

}  // namespace sim::runtime
