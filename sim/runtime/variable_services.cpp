// The variable services over the variable store. After ExitBootServices only variables with
// runtime access exist for their callers, and only the non-volatile ones among them can change.
#include <cstdio>
#include <cstring>

#include "sim/core/service_entry.h"
#include "sim/runtime/services.h"
#include "sim/runtime/variable_store.h"
#include "sim/text/guid_text.h"

namespace sim {

namespace {

// Attributes this store keeps; authenticated and hardware error record variables it refuses.
constexpr UINT32 kSupportedAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                        EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_APPEND_WRITE;
// Every attribute UEFI defines; any other bit is the caller's error.
constexpr UINT32 kDefinedAttributes =
    kSupportedAttributes | EFI_VARIABLE_HARDWARE_ERROR_RECORD | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
// After ExitBootServices only variables with both can be written: the others are gone with boot
// services, or were never meant to outlive the boot.
constexpr UINT32 kRuntimeWritable = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS;

std::string NameText(const std::u16string& name) {
  std::string text;
  for (char16_t c : name) text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return text;
}

std::string WriteText(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes, size_t size) {
  char detail[48];
  std::snprintf(detail, sizeof detail, " attributes 0x%X size %zu", attributes, size);
  return NameText(name) + " " + GuidName(guid) + detail;
}

bool Visible(const Firmware& firmware, const StoredVariable& variable) {
  return !firmware.BootServicesExited() || (variable.attributes & EFI_VARIABLE_RUNTIME_ACCESS);
}

StoredVariable* FindVisible(Firmware& firmware, const std::u16string& name, const EFI_GUID& guid) {
  StoredVariable* variable = firmware.Variables().Find(name, guid);
  return variable != nullptr && Visible(firmware, *variable) ? variable : nullptr;
}

// The checks of an attribute mask that SetVariable and QueryVariableInfo share.
[[nodiscard]] EFI_STATUS CheckAttributes(UINT32 attributes) {
  bool runtime_without_boot =
      (attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS);
  if ((attributes & ~kDefinedAttributes) != 0 || runtime_without_boot) return EFI_INVALID_PARAMETER;
  return (attributes & ~kSupportedAttributes) != 0 ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

// Whether a write with `attributes` (APPEND_WRITE removed, 0 for a deletion by attributes) may
// change the variable as it stands; `existing` is null when the caller cannot see one.
[[nodiscard]] EFI_STATUS CheckAgainstStored(Firmware& firmware, const std::u16string& name, const EFI_GUID& guid,
                                            const StoredVariable* existing, UINT32 attributes) {
  if (existing != nullptr) {
    if (firmware.BootServicesExited() && (existing->attributes & kRuntimeWritable) != kRuntimeWritable)
      return EFI_WRITE_PROTECTED;
    return attributes != 0 && attributes != existing->attributes ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
  }
  if (!firmware.BootServicesExited()) return EFI_SUCCESS;
  // Created now, a variable must be one that can change at runtime; a boot service variable
  // hidden from runtime callers keeps its name.
  bool hidden = firmware.Variables().Find(name, guid) != nullptr;
  return hidden || (attributes & kRuntimeWritable) != kRuntimeWritable ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

// What SetVariable does once its parameters passed: a deletion, an append or a write.
[[nodiscard]] EFI_STATUS Update(Firmware& firmware, const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                                const uint8_t* data, size_t size) {
  VariableStore& store = firmware.Variables();
  bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  UINT32 kept_attributes = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  bool deletes = attributes == 0 || (size == 0 && !append);

  StoredVariable* existing = FindVisible(firmware, name, guid);
  // A deletion, or an append of nothing, needs a variable to act on.
  if (existing == nullptr && (deletes || size == 0)) return EFI_NOT_FOUND;
  EFI_STATUS status = CheckAgainstStored(firmware, name, guid, existing, kept_attributes);
  if (EFI_ERROR(status)) return status;
  if (deletes) {
    store.Erase(name, guid);
    firmware.Effects().Record(EffectKind::VariableDeleted, NameText(name) + " " + GuidName(guid));
    return EFI_SUCCESS;
  }
  if (size == 0) return EFI_SUCCESS;  // appending nothing changes nothing

  std::vector<uint8_t> contents;
  if (append && existing != nullptr) contents = existing->data;
  contents.insert(contents.end(), data, data + size);
  UINT64 footprint = VariableStore::Footprint(name, contents.size());
  UINT64 replaced = existing != nullptr ? VariableStore::Footprint(name, existing->data.size()) : 0;
  if (footprint > VariableStore::kMaxVariableBytes) return EFI_INVALID_PARAMETER;
  if (store.UsedBytes() - replaced + footprint > VariableStore::kStorageBytes) return EFI_OUT_OF_RESOURCES;

  store.Put(name, guid, kept_attributes, std::move(contents));
  firmware.Effects().Record(EffectKind::VariableWritten, WriteText(name, guid, attributes, size));
  return EFI_SUCCESS;
}

}  // namespace

namespace runtime {

EFI_STATUS EFIAPI GetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                              UINTN* DataSize, VOID* Data) {
  Firmware& firmware = EnterService("GetVariable", TPL_CALLBACK, ServiceClass::Runtime);
  if (VariableName == nullptr || VendorGuid == nullptr || DataSize == nullptr) return EFI_INVALID_PARAMETER;
  const StoredVariable* variable = FindVisible(firmware, VariableName, *VendorGuid);
  if (variable == nullptr) return EFI_NOT_FOUND;
  if (Attributes != nullptr) *Attributes = variable->attributes;
  if (*DataSize < variable->data.size()) {
    *DataSize = variable->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(Data, variable->data.data(), variable->data.size());
  *DataSize = variable->data.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes, UINTN DataSize,
                              const VOID* Data) {
  Firmware& firmware = EnterService("SetVariable", TPL_CALLBACK, ServiceClass::Runtime);
  if (VariableName == nullptr || VariableName[0] == 0 || VendorGuid == nullptr) return EFI_INVALID_PARAMETER;
  if (DataSize != 0 && Data == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckAttributes(Attributes);
  if (EFI_ERROR(status)) return status;
  if (firmware.BootServicesExited() && Attributes != 0 && !(Attributes & EFI_VARIABLE_RUNTIME_ACCESS))
    return EFI_INVALID_PARAMETER;
  if (firmware.Variables().InjectedFailure() != EFI_SUCCESS) return firmware.Variables().InjectedFailure();
  return Update(firmware, VariableName, *VendorGuid, Attributes, static_cast<const uint8_t*>(Data), DataSize);
}

EFI_STATUS EFIAPI GetNextVariableName(UINTN* VariableNameSize, CHAR16* VariableName, EFI_GUID* VendorGuid) {
  Firmware& firmware = EnterService("GetNextVariableName", TPL_CALLBACK, ServiceClass::Runtime);
  if (VariableNameSize == nullptr || VariableName == nullptr || VendorGuid == nullptr) return EFI_INVALID_PARAMETER;
  // Only whole characters within the size are read; an odd last byte belongs to none.
  size_t capacity = *VariableNameSize / sizeof(CHAR16);
  size_t length = 0;
  while (length < capacity && VariableName[length] != 0) ++length;
  if (length == capacity) return EFI_INVALID_PARAMETER;  // no terminator within the size

  std::vector<const StoredVariable*> visible;
  for (const StoredVariable& variable : firmware.Variables().All())
    if (Visible(firmware, variable)) visible.push_back(&variable);
  size_t next = 0;
  if (length != 0) {
    std::u16string current(VariableName, length);
    while (next < visible.size() && !(visible[next]->name == current && visible[next]->guid == *VendorGuid)) ++next;
    if (next == visible.size()) return EFI_INVALID_PARAMETER;
    ++next;
  }
  if (next == visible.size()) return EFI_NOT_FOUND;

  const StoredVariable& found = *visible[next];
  UINTN needed = (found.name.size() + 1) * sizeof(CHAR16);
  if (*VariableNameSize < needed) {
    *VariableNameSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(VariableName, found.name.c_str(), needed);
  *VendorGuid = found.guid;
  *VariableNameSize = needed;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryVariableInfo(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                    UINT64* RemainingVariableStorageSize, UINT64* MaximumVariableSize) {
  Firmware& firmware = EnterService("QueryVariableInfo", TPL_CALLBACK, ServiceClass::Runtime);
  if (MaximumVariableStorageSize == nullptr || RemainingVariableStorageSize == nullptr ||
      MaximumVariableSize == nullptr || Attributes == 0)
    return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckAttributes(Attributes);
  if (EFI_ERROR(status)) return status;
  *MaximumVariableStorageSize = VariableStore::kStorageBytes;
  *RemainingVariableStorageSize = VariableStore::kStorageBytes - firmware.Variables().UsedBytes();
  *MaximumVariableSize = VariableStore::kMaxVariableBytes;
  return EFI_SUCCESS;
}

}  // namespace runtime

}  // namespace sim
