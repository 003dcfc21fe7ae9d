// The runtime services, one EFIAPI function per member of EFI_RUNTIME_SERVICES.
#pragma once

#include "platform/tables/runtime_services.h"

namespace sim::runtime {

// variable_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI GetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                                            UINTN* DataSize, VOID* Data);
// VariableName and VendorGuid carry the previous result in and the next one out; an empty name
// starts the walk. VariableNameSize goes in as the buffer's bytes and comes out as the bytes
// needed, terminator included.
[[nodiscard]] EFI_STATUS EFIAPI GetNextVariableName(UINTN* VariableNameSize, CHAR16* VariableName,
                                                    EFI_GUID* VendorGuid);
// Attributes of 0 deletes the variable, and so does a DataSize of 0 unless
// EFI_VARIABLE_APPEND_WRITE is set.
[[nodiscard]] EFI_STATUS EFIAPI SetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes,
                                            UINTN DataSize, const VOID* Data);
// All three results are required and Attributes of 0 is refused. The mask is only checked: the
// sizes describe one storage shared by all variables.
[[nodiscard]] EFI_STATUS EFIAPI QueryVariableInfo(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                                  UINT64* RemainingVariableStorageSize, UINT64* MaximumVariableSize);

// time_reset_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI GetTime(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities);
[[nodiscard]] EFI_STATUS EFIAPI SetTime(EFI_TIME* Time);
[[nodiscard]] EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time);
[[nodiscard]] EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN Enable, EFI_TIME* Time);
[[nodiscard]] EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN MemoryMapSize, UINTN DescriptorSize,
                                                     UINT32 DescriptorVersion, EFI_MEMORY_DESCRIPTOR* VirtualMap);
[[nodiscard]] EFI_STATUS EFIAPI ConvertPointer(UINTN DebugDisposition, VOID** Address);
[[nodiscard]] EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32* HighCount);
// ResetData is not read; its DataSize goes into the recorded text.
VOID EFIAPI ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID* ResetData);
// Answers EFI_UNSUPPORTED without reading the capsule array, so the headers stay with the caller
// unchanged.
[[nodiscard]] EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER** CapsuleHeaderArray, UINTN CapsuleCount,
                                              EFI_PHYSICAL_ADDRESS ScatterGatherList);
[[nodiscard]] EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER** CapsuleHeaderArray, UINTN CapsuleCount,
                                                         UINT64* MaximumCapsuleSize, EFI_RESET_TYPE* ResetType);

}  // namespace sim::runtime
