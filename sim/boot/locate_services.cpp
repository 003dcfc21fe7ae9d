// Finding handles and interfaces: by protocol, by registration key, by device path.
#include <cstring>
#include <optional>
#include <vector>

#include "shared_values.h"
#include "sim/boot/device_path_bytes.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"

namespace sim {

namespace {

// The next queued handle of a registration that still carries its protocol; stale ones are dropped.
std::optional<EFI_HANDLE> NextNotified(const HandleDatabase& database, NotifyRegistration& registration) {
  while (!registration.pending.empty()) {
    EFI_HANDLE handle = registration.pending.front();
    // The handle stays at the front of the queue, so a following Consume removes exactly this one.
    // With A, B and C queued and A no longer carrying the protocol, A is dropped and B is
    // returned, still queued.
    if (database.Find(handle, *registration.guid) != nullptr) return handle;
    registration.pending.pop_front();
  }
  return std::nullopt;
}

// The handles a LocateHandle search yields. A registration search yields one handle at a time;
// it is taken off the registration's queue only by the caller that receives it.
[[nodiscard]] EFI_STATUS Search(Firmware& firmware, EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, void* key,
                                std::vector<EFI_HANDLE>* handles, NotifyRegistration** registration) {
  // `handles` must come in empty: the registration search appends to it, and the last line judges
  // the result by whether it is empty.
  HandleDatabase& database = firmware.Database();
  *registration = nullptr;
  switch (type) {
    case AllHandles: *handles = database.Handles(); break;
    case ByProtocol:
      if (protocol == nullptr) return EFI_INVALID_PARAMETER;
      *handles = database.HandlesWith(*protocol);
      break;
    case ByRegisterNotify:
      if (key == nullptr) return EFI_INVALID_PARAMETER;
      // The key of a registration that ended has nothing queued.
      *registration = database.FindRegistration(key);
      // Leaves the list empty, so an unknown key ends as EFI_NOT_FOUND rather than as a bad
      // parameter.
      if (*registration == nullptr) break;
      // The registration's own GUID decides what matches here; the `protocol` argument is not
      // looked at.
      if (std::optional<EFI_HANDLE> next = NextNotified(database, **registration)) handles->push_back(*next);
      break;
    default: return EFI_INVALID_PARAMETER;
  }
  // Success therefore means at least one handle, and the callers need no check for an empty list.
  return handles->empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// The registration is null for searches by protocol or for all handles, which have no queue.
// Otherwise the queue must still have the handle from NextNotified at its front, as pop_front on
// an empty queue is undefined.
void Consume(NotifyRegistration* registration) {
  if (registration != nullptr) registration->pending.pop_front();
}

}  // namespace

namespace boot {

EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* Protocol, EFI_EVENT Event, VOID** Registration) {
  Firmware& firmware = EnterService("RegisterProtocolNotify", TPL_NOTIFY);
  if (Protocol == nullptr || Registration == nullptr) return EFI_INVALID_PARAMETER;
  // The event is checked before Register, so a refused event leaves no registration behind and
  // *Registration is not written.
  if (!OpenEventOrFault(firmware, "RegisterProtocolNotify", Event)) return EFI_INVALID_PARAMETER;
  *Registration = firmware.Database().Register(*Protocol, Event);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID* SearchKey,
                               UINTN* BufferSize, EFI_HANDLE* Buffer) {
  Firmware& firmware = EnterService("LocateHandle", TPL_NOTIFY);
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> handles;
  NotifyRegistration* registration = nullptr;
  EFI_STATUS status = Search(firmware, SearchType, Protocol, SearchKey, &handles, &registration);
  if (EFI_ERROR(status)) return status;
  // Sizes here are in bytes, not handles: three handles on a 64-bit host need 24.
  UINTN needed = handles.size() * sizeof(EFI_HANDLE);
  if (*BufferSize < needed) {
    *BufferSize = needed;
    // The registration's handle is not consumed on this path, so the retry with a larger buffer
    // finds it again.
    return EFI_BUFFER_TOO_SMALL;
  }
  // Checked only after the size, so a caller can pass a null buffer with size 0 to learn how much
  // is needed.
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(Buffer, handles.data(), needed);
  *BufferSize = needed;
  // Comes last, once the handle has really been delivered; a consumed handle is not offered again
  // for this registration.
  Consume(registration);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID* SearchKey,
                                     UINTN* NoHandles, EFI_HANDLE** Buffer) {
  Firmware& firmware = EnterService("LocateHandleBuffer", TPL_NOTIFY);
  if (NoHandles == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  *NoHandles = 0;
  *Buffer = nullptr;
  std::vector<EFI_HANDLE> handles;
  NotifyRegistration* registration = nullptr;
  EFI_STATUS status = Search(firmware, SearchType, Protocol, SearchKey, &handles, &registration);
  // The outputs were cleared before the search, so a failed call leaves a count of 0 and a null
  // buffer.
  if (EFI_ERROR(status)) return status;
  auto* buffer = static_cast<EFI_HANDLE*>(AllocateReturnedBuffer(firmware, handles.size() * sizeof(EFI_HANDLE)));
  // Returning before Consume keeps a notified handle queued when there is no memory to report it
  // in.
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  std::memcpy(buffer, handles.data(), handles.size() * sizeof(EFI_HANDLE));
  *NoHandles = handles.size();
  *Buffer = buffer;
  Consume(registration);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  Firmware& firmware = EnterService("LocateProtocol", TPL_NOTIFY);
  if (Protocol == nullptr || Interface == nullptr) return EFI_INVALID_PARAMETER;
  *Interface = nullptr;
  HandleDatabase& database = firmware.Database();
  // Without a key the first handle carrying the protocol supplies the interface, and repeated
  // calls do not move on to others.
  if (Registration == nullptr) {
    std::vector<EFI_HANDLE> handles = database.HandlesWith(*Protocol);
    if (handles.empty()) return EFI_NOT_FOUND;
    *Interface = database.Find(handles.front(), *Protocol)->interface;
    return EFI_SUCCESS;
  }
  // The key of another protocol, or of a registration that ended, has nothing queued for this one.
  NotifyRegistration* registration = database.FindRegistration(Registration);
  // The protocols must match because the interface is looked up below under *Protocol, while
  // NextNotified only vouches for the registration's own GUID.
  if (registration == nullptr || *registration->guid != *Protocol) return EFI_NOT_FOUND;
  std::optional<EFI_HANDLE> next = NextNotified(database, *registration);
  if (!next) return EFI_NOT_FOUND;
  // `next` holds its own copy of the handle, so popping the queue does not disturb it.
  // NextNotified has just found the protocol there, which is why the Find below is not checked for
  // null.
  Consume(registration);
  *Interface = database.Find(*next, *Protocol)->interface;
  return EFI_SUCCESS;
}

// Finds the handle whose device path is the longest prefix of the given one and moves *DevicePath
// past the matched part. For a source of 12, 6 and 6 bytes, a handle whose path is the first two
// nodes matches 18 bytes, and the caller is left pointing at the third node.
EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                   EFI_HANDLE* Device) {
  Firmware& firmware = EnterService("LocateDevicePath", TPL_NOTIFY);
  if (Protocol == nullptr || DevicePath == nullptr || *DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  const HandleDatabase& database = firmware.Database();
  const auto* source = reinterpret_cast<const uint8_t*>(*DevicePath);
  // The end node is left out of the lengths, or a shorter path could never be a prefix of a longer
  // one. On a full match the remaining path is just the end node.
  size_t source_bytes = BytesBeforeEnd(*DevicePath);

  // A null `best` is tested separately from the length because a path of only an end node matches
  // with 0 bytes, which is not greater than the initial `best_bytes`. Between equal lengths the
  // first handle stays.
  EFI_HANDLE best = nullptr;
  size_t best_bytes = 0;
  for (EFI_HANDLE handle : database.HandlesWith(*Protocol)) {
    const ProtocolRecord* path_record = database.Find(handle, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID);
    // A handle may carry the wanted protocol without a usable device path; it cannot be placed
    // along the source and is passed over.
    if (path_record == nullptr || path_record->interface == nullptr) continue;
    const auto* path = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path_record->interface);
    size_t bytes = BytesBeforeEnd(path);
    // Equal bytes parse into equal nodes, so a matching prefix always ends on a node boundary.
    if (bytes <= source_bytes && std::memcmp(path, source, bytes) == 0 && (best == nullptr || bytes > best_bytes)) {
      best = handle;
      best_bytes = bytes;
    }
  }
  if (best == nullptr) return EFI_NOT_FOUND;
  // Tested after the search, so a path that matches nothing gives EFI_NOT_FOUND even when `Device`
  // is null. *DevicePath is still unchanged at this point.
  if (Device == nullptr) return EFI_INVALID_PARAMETER;
  *Device = best;
  *DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(const_cast<uint8_t*>(source) + best_bytes);
  return EFI_SUCCESS;
}

}  // namespace boot

}  // namespace sim
