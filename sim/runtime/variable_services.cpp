// The variable services over the variable store. After ExitBootServices only variables with
// runtime access exist for their callers.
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

bool AccessIsValid(UINT32 attributes) {
  return !(attributes & EFI_VARIABLE_RUNTIME_ACCESS) || (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

EFI_STATUS Delete(Firmware& firmware, const std::u16string& name, const EFI_GUID& guid, UINT32 attributes) {
  StoredVariable* existing = FindVisible(firmware, name, guid);
  if (existing == nullptr) return EFI_NOT_FOUND;
  if (attributes != 0 && attributes != existing->attributes) return EFI_INVALID_PARAMETER;
  firmware.Variables().Erase(name, guid);
  firmware.Effects().Record(EffectKind::VariableDeleted, NameText(name) + " " + GuidName(guid));
  return EFI_SUCCESS;
}

EFI_STATUS Write(Firmware& firmware, const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                 const uint8_t* data, size_t size) {
  VariableStore& store = firmware.Variables();
  bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  UINT32 kept_attributes = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  if (firmware.BootServicesExited() && !(kept_attributes & EFI_VARIABLE_RUNTIME_ACCESS)) return EFI_INVALID_PARAMETER;

  StoredVariable* existing = FindVisible(firmware, name, guid);
  if (existing != nullptr && existing->attributes != kept_attributes) return EFI_INVALID_PARAMETER;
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
  if (!AccessIsValid(Attributes)) return EFI_INVALID_PARAMETER;
  if (Attributes & ~kSupportedAttributes) return EFI_UNSUPPORTED;
  if (firmware.Variables().InjectedFailure() != EFI_SUCCESS) return firmware.Variables().InjectedFailure();

  std::u16string name = VariableName;
  bool append = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  if (Attributes == 0 || (DataSize == 0 && !append)) return Delete(firmware, name, *VendorGuid, Attributes);
  if (DataSize == 0) return FindVisible(firmware, name, *VendorGuid) != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
  return Write(firmware, name, *VendorGuid, Attributes, static_cast<const uint8_t*>(Data), DataSize);
}

EFI_STATUS EFIAPI GetNextVariableName(UINTN* VariableNameSize, CHAR16* VariableName, EFI_GUID* VendorGuid) {
  Firmware& firmware = EnterService("GetNextVariableName", TPL_CALLBACK, ServiceClass::Runtime);
  if (VariableNameSize == nullptr || VariableName == nullptr || VendorGuid == nullptr) return EFI_INVALID_PARAMETER;
  size_t length = 0;
  while (length * sizeof(CHAR16) < *VariableNameSize && VariableName[length] != 0) ++length;
  if (length * sizeof(CHAR16) >= *VariableNameSize) return EFI_INVALID_PARAMETER;  // no terminator in the buffer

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
      MaximumVariableSize == nullptr || Attributes == 0 || !AccessIsValid(Attributes))
    return EFI_INVALID_PARAMETER;
  if (Attributes & ~kSupportedAttributes) return EFI_UNSUPPORTED;
  *MaximumVariableStorageSize = VariableStore::kStorageBytes;
  *RemainingVariableStorageSize = VariableStore::kStorageBytes - firmware.Variables().UsedBytes();
  *MaximumVariableSize = VariableStore::kMaxVariableBytes;
  return EFI_SUCCESS;
}

}  // namespace runtime

}  // namespace sim
