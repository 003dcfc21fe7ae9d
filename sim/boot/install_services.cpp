// The install and uninstall services, singly and in sets of interface pairs that go in or out
// all together.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "shared_values.h"
#include "sim/boot/device_path_bytes.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"

namespace sim {

namespace {

using InterfacePairs = std::vector<std::pair<const EFI_GUID*, void*>>;

// Paths are compared by length first and then by content, so memcmp stays within both. The handle
// being installed on is skipped, and a null handle, one about to be created, skips none.
bool DevicePathOnAnotherHandle(const HandleDatabase& database, EFI_HANDLE handle,
                               const EFI_DEVICE_PATH_PROTOCOL* path) {
  // A pair may carry a null device path interface. There are no bytes to compare then, so it never
  // counts as a duplicate.
  if (path == nullptr) return false;
  size_t bytes = DevicePathBytes(path);
  for (EFI_HANDLE other : database.HandlesWith(shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID)) {
    const auto* installed = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
        database.Find(other, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID)->interface);
    if (other != handle && installed != nullptr && DevicePathBytes(installed) == bytes &&
        std::memcmp(installed, path, bytes) == 0)
      return true;
  }
  return false;
}

// The caller must have checked that `handle` is not null, as *handle is read at once. Either every
// pair ends up installed, or those that went in are taken out again and *handle gets its old value
// back.
[[nodiscard]] EFI_STATUS InstallPairs(Firmware& firmware, EFI_HANDLE* handle, const InterfacePairs& pairs) {
  // A device that is there already is found before anything is installed or announced.
  for (auto [guid, interface] : pairs)
    if (*guid == shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID &&
        DevicePathOnAnotherHandle(firmware.Database(), *handle,
                                  static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(interface)))
      return EFI_ALREADY_STARTED;

  // Installing the first pair may replace a null *handle with a new one, so the value to go back
  // to is saved beforehand.
  EFI_HANDLE original = *handle;
  // Notifications wait until every interface of the call is in place.
  EFI_TPL old_tpl = firmware.Events().Raise(std::max(firmware.Events().Tpl(), TPL_NOTIFY));
  EFI_STATUS status = EFI_SUCCESS;
  // After a break this is the index of the failing pair and also the number of pairs that went in.
  // If the third of three fails, it is 2, and the rollback removes pair 1 and then pair 0.
  size_t installed = 0;
  for (; installed < pairs.size(); ++installed) {
    status = InstallInterface(firmware, handle, pairs[installed].first, pairs[installed].second);
    if (EFI_ERROR(status)) break;
  }
  if (EFI_ERROR(status)) {
    // Notifications wait at the raised level, so only one above TPL_NOTIFY can have taken what
    // this call installed; what it holds stays.
    while (installed-- > 0)
      static_cast<void>(UninstallInterface(firmware, *handle, pairs[installed].first, pairs[installed].second));
    *handle = original;
  }
  // Reached on success and on failure. Lowering the level only after the rollback keeps waiting
  // notifications from seeing half a set.
  firmware.Events().Restore(old_tpl);
  return status;
}

// Removes the pairs in order and puts the removed ones back if one is refused. Whatever error the
// refusal gave, the caller gets EFI_INVALID_PARAMETER.
[[nodiscard]] EFI_STATUS UninstallPairs(Firmware& firmware, EFI_HANDLE handle, const InterfacePairs& pairs) {
  // Checked here as well because with an empty list the loop below would never look at the handle.
  if (!firmware.Database().IsValid(handle)) return EFI_INVALID_PARAMETER;
  for (size_t removed = 0; removed < pairs.size(); ++removed) {
    auto [guid, interface] = pairs[removed];
    // The `true` keeps the handle even when its last protocol leaves. Otherwise a later refusal
    // would have no handle to put the earlier pairs back on.
    if (!EFI_ERROR(UninstallInterface(firmware, handle, guid, interface, true))) continue;
    // The handle was kept and each protocol just left it, so every pair goes back in.
    while (removed-- > 0)
      static_cast<void>(InstallInterface(firmware, &handle, pairs[removed].first, pairs[removed].second));
    return EFI_INVALID_PARAMETER;
  }
  // Every pair is out and nothing can need restoring, so an empty handle may go now.
  DestroyHandleIfEmpty(firmware, handle);
  return EFI_SUCCESS;
}

// The list is taken by reference, so the reads advance the caller's own; the caller still has to
// end it.
InterfacePairs ReadPairs(__builtin_ms_va_list& args) {
  InterfacePairs pairs;
  // A null GUID ends the list, and no interface is read after it. Callers must pass that
  // terminator, since nothing else bounds the reads.
  while (const EFI_GUID* guid = __builtin_va_arg(args, const EFI_GUID*))
    pairs.emplace_back(guid, __builtin_va_arg(args, void*));
  return pairs;
}

}  // namespace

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
  return ReinstallInterface(firmware, Handle, Protocol, OldInterface, NewInterface);
}

EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface) {
  Firmware& firmware = EnterService("UninstallProtocolInterface", TPL_NOTIFY);
  return UninstallInterface(firmware, Handle, Protocol, Interface);
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* Handle, ...) {
  Firmware& firmware = EnterService("InstallMultipleProtocolInterfaces", TPL_NOTIFY);
  // InstallPairs dereferences the handle pointer, so null has to be refused before it.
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
