// Installing and removing protocol interfaces: notifications of new interfaces, and the removal
// rules that ask drivers to let go of an interface first.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "sim/boot/device_path_bytes.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/internal.h"
#include "sim/boot/services.h"
#include "sim/text/guid_text.h"

namespace sim {

namespace {

using InterfacePairs = std::vector<std::pair<const EFI_GUID*, void*>>;

std::string InterfaceText(const Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& guid, void* interface) {
  std::string text = firmware.HandleName(handle) + " " + GuidName(guid);
  if (interface == nullptr) return text + " null";
  if (guid == EFI_DEVICE_PATH_PROTOCOL_GUID)
    return text + " " + DevicePathForEffects(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(interface));
  return text;
}

// Queues the handle for every registration of the protocol, then signals their events.
void NotifyInstalled(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& guid) {
  std::vector<EFI_EVENT> events;
  for (NotifyRegistration* registration : firmware.Database().RegistrationsFor(guid)) {
    registration->pending.push_back(handle);
    events.push_back(registration->event);
  }
  for (EFI_EVENT event : events)
    if (firmware.Events().IsOpen(event)) firmware.Events().Signal(event);
}

// Prepares an interface for removal or replacement: the drivers that hold it are disconnected,
// and if anything but passive opens remains they are connected again and the removal refused.
EFI_STATUS ReleaseInterface(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& guid, void* interface) {
  ProtocolRecord* record = firmware.Database().Find(handle, guid);
  if (record == nullptr || record->interface != interface) return EFI_NOT_FOUND;
  std::vector<EFI_HANDLE> drivers = DriversHolding(*record);
  for (EFI_HANDLE driver : drivers) Disconnect(firmware, handle, driver, nullptr);

  record = firmware.Database().Find(handle, guid);
  if (record == nullptr || record->interface != interface) return EFI_NOT_FOUND;
  bool held = std::any_of(record->opens.begin(), record->opens.end(),
                          [](const OpenRecord& open) { return (open.attributes & kPassiveOpens) == 0; });
  if (held) {
    if (!drivers.empty()) {
      drivers.push_back(nullptr);
      Connect(firmware, handle, drivers.data(), nullptr, true);
    }
    return EFI_ACCESS_DENIED;
  }
  record->opens.clear();
  return EFI_SUCCESS;
}

bool DevicePathOnAnotherHandle(const HandleDatabase& database, EFI_HANDLE handle,
                               const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (path == nullptr) return false;
  size_t bytes = DevicePathBytes(path);
  for (EFI_HANDLE other : database.HandlesWith(EFI_DEVICE_PATH_PROTOCOL_GUID)) {
    const auto* installed =
        static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(database.Find(other, EFI_DEVICE_PATH_PROTOCOL_GUID)->interface);
    if (other != handle && installed != nullptr && DevicePathBytes(installed) == bytes &&
        std::memcmp(installed, path, bytes) == 0)
      return true;
  }
  return false;
}

EFI_STATUS InstallPairs(Firmware& firmware, EFI_HANDLE* handle, const InterfacePairs& pairs) {
  EFI_HANDLE original = *handle;
  // Notifications wait until every interface of the call is in place.
  EFI_TPL old_tpl = firmware.Events().Raise(std::max(firmware.Events().Tpl(), TPL_NOTIFY));
  EFI_STATUS status = EFI_SUCCESS;
  size_t installed = 0;
  for (; installed < pairs.size(); ++installed) {
    auto [guid, interface] = pairs[installed];
    if (*guid == EFI_DEVICE_PATH_PROTOCOL_GUID &&
        DevicePathOnAnotherHandle(firmware.Database(), *handle,
                                  static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(interface))) {
      status = EFI_ALREADY_STARTED;
      break;
    }
    status = InstallInterface(firmware, handle, guid, interface);
    if (EFI_ERROR(status)) break;
  }
  if (EFI_ERROR(status)) {
    while (installed-- > 0) UninstallInterface(firmware, *handle, pairs[installed].first, pairs[installed].second);
    *handle = original;
  }
  firmware.Events().Restore(old_tpl);
  return status;
}

EFI_STATUS UninstallPairs(Firmware& firmware, EFI_HANDLE handle, const InterfacePairs& pairs) {
  if (!firmware.Database().IsValid(handle)) return EFI_INVALID_PARAMETER;
  for (size_t removed = 0; removed < pairs.size(); ++removed) {
    auto [guid, interface] = pairs[removed];
    if (!EFI_ERROR(UninstallInterface(firmware, handle, guid, interface, true))) continue;
    while (removed-- > 0) InstallInterface(firmware, &handle, pairs[removed].first, pairs[removed].second);
    return EFI_INVALID_PARAMETER;
  }
  DestroyHandleIfEmpty(firmware, handle);
  return EFI_SUCCESS;
}

InterfacePairs ReadPairs(__builtin_ms_va_list& args) {
  InterfacePairs pairs;
  while (const EFI_GUID* guid = __builtin_va_arg(args, const EFI_GUID*))
    pairs.emplace_back(guid, __builtin_va_arg(args, void*));
  return pairs;
}

}  // namespace

EFI_STATUS InstallInterface(Firmware& firmware, EFI_HANDLE* handle, const EFI_GUID* protocol, void* interface) {
  HandleDatabase& database = firmware.Database();
  if (handle == nullptr || protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (*handle != nullptr && (!database.IsValid(*handle) || database.Find(*handle, *protocol) != nullptr))
    return EFI_INVALID_PARAMETER;
  if (*handle == nullptr) {
    *handle = database.CreateHandle();
    firmware.Effects().Record(EffectKind::HandleCreated, firmware.HandleName(*handle));
  }
  database.Add(*handle, *protocol, interface);
  firmware.Effects().Record(EffectKind::ProtocolInstalled, InterfaceText(firmware, *handle, *protocol, interface));
  NotifyInstalled(firmware, *handle, *protocol);
  return EFI_SUCCESS;
}

EFI_STATUS UninstallInterface(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, void* interface,
                              bool keep_empty_handle) {
  if (protocol == nullptr || !firmware.Database().IsValid(handle)) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ReleaseInterface(firmware, handle, *protocol, interface);
  if (EFI_ERROR(status)) return status;
  firmware.Database().Remove(handle, *protocol);
  firmware.Effects().Record(EffectKind::ProtocolUninstalled, InterfaceText(firmware, handle, *protocol, interface));
  if (!keep_empty_handle) DestroyHandleIfEmpty(firmware, handle);
  return EFI_SUCCESS;
}

void DestroyHandleIfEmpty(Firmware& firmware, EFI_HANDLE handle) {
  const std::vector<ProtocolRecord>* protocols = firmware.Database().Protocols(handle);
  if (protocols == nullptr || !protocols->empty()) return;
  firmware.Effects().Record(EffectKind::HandleDestroyed, firmware.HandleName(handle));
  firmware.Database().DestroyHandle(handle);
}

namespace boot {

EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                           EFI_INTERFACE_TYPE InterfaceType, VOID* Interface) {
  Firmware& firmware = EnterService("InstallProtocolInterface", TPL_NOTIFY);
  if (InterfaceType != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  return InstallInterface(firmware, Handle, Protocol, Interface);
}

EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* OldInterface,
                                             VOID* NewInterface) {
  Firmware& firmware = EnterService("ReinstallProtocolInterface", TPL_NOTIFY);
  if (Protocol == nullptr || !firmware.Database().IsValid(Handle)) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ReleaseInterface(firmware, Handle, *Protocol, OldInterface);
  if (EFI_ERROR(status)) return status;
  firmware.Database().Find(Handle, *Protocol)->interface = NewInterface;
  firmware.Effects().Record(EffectKind::ProtocolReinstalled, InterfaceText(firmware, Handle, *Protocol, NewInterface));
  NotifyInstalled(firmware, Handle, *Protocol);
  // The drivers that were disconnected, and any other, get the chance to take the new interface.
  Connect(firmware, Handle, nullptr, nullptr, true);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface) {
  Firmware& firmware = EnterService("UninstallProtocolInterface", TPL_NOTIFY);
  return UninstallInterface(firmware, Handle, Protocol, Interface);
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* Handle, ...) {
  Firmware& firmware = EnterService("InstallMultipleProtocolInterfaces", TPL_NOTIFY);
  if (Handle == nullptr) return EFI_INVALID_PARAMETER;
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  InterfacePairs pairs = ReadPairs(args);
  __builtin_ms_va_end(args);
  return InstallPairs(firmware, Handle, pairs);
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...) {
  Firmware& firmware = EnterService("UninstallMultipleProtocolInterfaces", TPL_NOTIFY);
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  InterfacePairs pairs = ReadPairs(args);
  __builtin_ms_va_end(args);
  return UninstallPairs(firmware, Handle, pairs);
}

}  // namespace boot

}  // namespace sim
