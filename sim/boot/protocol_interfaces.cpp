#include "sim/boot/protocol_interfaces.h"

#include <vector>

#include "shared_values.h"
#include "sim/boot/device_path_bytes.h"
#include "sim/boot/driver_model.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/protocol_opens.h"
#include "sim/text/guid_text.h"

namespace sim {

namespace {

std::string InterfaceText(const Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& guid, void* interface) {
  std::string text = firmware.HandleName(handle) + " " + GuidName(guid);
  if (interface == nullptr) return text + " null";
  if (guid == shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID)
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
  // An event is open unless a notification run meanwhile closed it, and then it is skipped.
  for (EFI_EVENT event : events)
    if (firmware.Events().IsOpen(event)) static_cast<void>(firmware.Events().Signal(event));
}

// Prepares an interface for removal or replacement: the drivers that hold it are disconnected
// and the passive opens closed; if any other open remains, the drivers are connected again and
// the removal refused.
[[nodiscard]] EFI_STATUS ReleaseInterface(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& guid,
                                          void* interface) {
  ProtocolRecord* record = firmware.Database().Find(handle, guid);
  if (record == nullptr || record->interface != interface) return EFI_NOT_FOUND;
  std::vector<EFI_HANDLE> drivers = DriversHolding(*record);
  // Whether each driver let go shows in the opens that remain.
  for (EFI_HANDLE driver : drivers) static_cast<void>(Disconnect(firmware, handle, driver, nullptr));

  record = firmware.Database().Find(handle, guid);
  if (record == nullptr || record->interface != interface) return EFI_NOT_FOUND;
  std::erase_if(record->opens, [](const OpenRecord& open) { return (open.attributes & kPassiveOpens) != 0; });
  if (record->opens.empty()) return EFI_SUCCESS;
  if (!drivers.empty()) {
    drivers.push_back(nullptr);
    // The removal is refused whether or not the drivers take the interface back.
    static_cast<void>(Connect(firmware, handle, drivers.data(), nullptr, true));
  }
  return EFI_ACCESS_DENIED;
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

EFI_STATUS ReinstallInterface(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, void* old_interface,
                              void* new_interface) {
  if (protocol == nullptr || !firmware.Database().IsValid(handle)) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ReleaseInterface(firmware, handle, *protocol, old_interface);
  if (EFI_ERROR(status)) return status;
  firmware.Database().Find(handle, *protocol)->interface = new_interface;
  firmware.Effects().Record(EffectKind::ProtocolReinstalled, InterfaceText(firmware, handle, *protocol, new_interface));
  NotifyInstalled(firmware, handle, *protocol);
  // The drivers that were disconnected, and any other, get the chance to take the new interface;
  // the interface is replaced whether or not one does.
  static_cast<void>(Connect(firmware, handle, nullptr, nullptr, true));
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

}  // namespace sim
