// OpenProtocol and its companions: the services that open and close interfaces and tell who
// holds them.
#include <cstring>
#include <vector>

#include "sim/boot/handle_database.h"
#include "sim/boot/protocol_opens.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"

namespace sim::boot {

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface, EFI_HANDLE AgentHandle,
                               EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  Firmware& firmware = EnterService("OpenProtocol", TPL_NOTIFY);
  // The rules about attributes, agents and controllers are in Open, which HandleProtocol uses as
  // well, so a change there affects both services.
  return Open(firmware, Handle, Protocol, Interface, AgentHandle, ControllerHandle, Attributes);
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface) {
  Firmware& firmware = EnterService("HandleProtocol", TPL_NOTIFY);
  // The firmware's own image stands in as the agent, as this call names none, and there is no
  // controller. The attribute is one of kPassiveOpens, so such an open does not keep the interface
  // from being uninstalled.
  return Open(firmware, Handle, Protocol, Interface, firmware.FirmwareImageHandle(), nullptr,
              EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                EFI_HANDLE ControllerHandle) {
  Firmware& firmware = EnterService("CloseProtocol", TPL_NOTIFY);
  // The agent and controller must be passed on as given, since together with the handle and
  // protocol they tell which open is meant.
  return Close(firmware, Handle, Protocol, AgentHandle, ControllerHandle);
}

EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer, UINTN* EntryCount) {
  Firmware& firmware = EnterService("OpenProtocolInformation", TPL_NOTIFY);
  // Protocol is dereferenced in the lookup that follows, so it must be tested before that.
  if (Protocol == nullptr || EntryBuffer == nullptr || EntryCount == nullptr) return EFI_INVALID_PARAMETER;
  const ProtocolRecord* record = firmware.Database().Find(Handle, *Protocol);
  if (record == nullptr) return EFI_NOT_FOUND;
  // The records are first turned into the layout the caller expects, so the returned array is a
  // snapshot that later opens and closes do not alter.
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> entries;
  for (const OpenRecord& open : record->opens)
    entries.push_back({open.agent, open.controller, open.attributes, open.open_count});
  // An interface that nobody has open asks for zero bytes here and still succeeds, with a count of
  // 0, if a buffer is returned.
  void* buffer = AllocateReturnedBuffer(firmware, entries.size() * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY));
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
  // even for zero bytes.
  if (!entries.empty()) std::memcpy(buffer, entries.data(), entries.size() * sizeof entries[0]);
  *EntryBuffer = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY*>(buffer);
  *EntryCount = entries.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer, UINTN* ProtocolBufferCount) {
  Firmware& firmware = EnterService("ProtocolsPerHandle", TPL_NOTIFY);
  const std::vector<ProtocolRecord>* protocols = firmware.Database().Protocols(Handle);
  // A null list from the database is treated like a bad argument, while a null output pointer is
  // caught before anything is allocated.
  if (protocols == nullptr || ProtocolBuffer == nullptr || ProtocolBufferCount == nullptr) return EFI_INVALID_PARAMETER;
  // An array of GUID pointers is what the caller gets; the pointers, not the GUIDs, are counted.
  EFI_GUID** guids = static_cast<EFI_GUID**>(
      AllocateReturnedBuffer(firmware, protocols->size() * sizeof(EFI_GUID*)));  // NOLINT(bugprone-sizeof-expression)
  // Both outputs are still untouched here, so a failed allocation leaves the caller's variables as
  // they were.
  if (guids == nullptr) return EFI_OUT_OF_RESOURCES;
  // Only pointers are copied: three protocols fill 24 bytes with 8-byte pointers. The GUIDs are
  // shared with the database records, so the caller may free the array but must not free or write
  // to what it points at.
  for (size_t i = 0; i < protocols->size(); ++i) guids[i] = const_cast<EFI_GUID*>((*protocols)[i].guid);
  *ProtocolBuffer = guids;
  *ProtocolBufferCount = protocols->size();
  return EFI_SUCCESS;
}

}  // namespace sim::boot
