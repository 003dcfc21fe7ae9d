/*
 * Stores handles, interfaces and notification registrations, using the address of each slot or
 * registration as the value given to callers. Slots and registrations are never erased from their
 * deques, only from the live maps, so addresses stay stable and old values are recognised as dead.
 * Lookups go through the maps by value and never dereference an unknown handle or key, while
 * ordered listings walk the deques.
 */
#include "sim/boot/handle_database.h"

#include <algorithm>

namespace sim {

// An agent may hold the interface for several controllers, so repeats are dropped. An open with
// EXCLUSIVE alone does not count.
std::vector<EFI_HANDLE> DriversHolding(const ProtocolRecord& record) {
  std::vector<EFI_HANDLE> drivers;
  for (const OpenRecord& open : record.opens)
    if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
        std::find(drivers.begin(), drivers.end(), open.agent) == drivers.end())
      drivers.push_back(open.agent);
  return drivers;
}

EFI_HANDLE HandleDatabase::CreateHandle() {
  // The size is read before the slot is added, so numbering starts at 1.
  HandleSlot& slot = slots_.emplace_back(HandleSlot{slots_.size() + 1, true, {}});
  live_handles_.emplace(&slot, &slot);
  return &slot;
}

// Clearing the interfaces discards their open records too, and pointers from Find or Protocols
// become invalid. The slot stays, so Name can still print, say, "#3(gone)".
void HandleDatabase::DestroyHandle(EFI_HANDLE handle) {
  auto it = live_handles_.find(handle);
  if (it == live_handles_.end()) return;
  it->second->live = false;
  it->second->protocols.clear();
  live_handles_.erase(it);
}

// Returns a copy, so a caller may create or destroy handles while going through it, but must then
// expect entries that are no longer live.
std::vector<EFI_HANDLE> HandleDatabase::Handles() const {
  std::vector<EFI_HANDLE> handles;
  for (const HandleSlot& slot : slots_)
    if (slot.live) handles.push_back(AsHandle(slot));
  return handles;
}

std::string HandleDatabase::Name(EFI_HANDLE handle) const {
  if (handle == nullptr) return "null";
  for (const HandleSlot& slot : slots_)
    if (AsHandle(slot) == handle) return "#" + std::to_string(slot.number) + (slot.live ? "" : "(gone)");
  return "invalid";
}

std::vector<ProtocolRecord>* HandleDatabase::Protocols(EFI_HANDLE handle) {
  auto it = live_handles_.find(handle);
  return it == live_handles_.end() ? nullptr : &it->second->protocols;
}

const std::vector<ProtocolRecord>* HandleDatabase::Protocols(EFI_HANDLE handle) const {
  return const_cast<HandleDatabase*>(this)->Protocols(handle);
}

// The result points into a vector: an Add or Remove on the same handle can invalidate it.
ProtocolRecord* HandleDatabase::Find(EFI_HANDLE handle, const EFI_GUID& guid) {
  std::vector<ProtocolRecord>* protocols = Protocols(handle);
  if (protocols == nullptr) return nullptr;
  auto it =
      std::find_if(protocols->begin(), protocols->end(), [&](const ProtocolRecord& p) { return *p.guid == guid; });
  return it == protocols->end() ? nullptr : &*it;
}

const ProtocolRecord* HandleDatabase::Find(EFI_HANDLE handle, const EFI_GUID& guid) const {
  return const_cast<HandleDatabase*>(this)->Find(handle, guid);
}

// Needs a live handle, as does Remove. Duplicates are not checked: Find would return the first
// record of a GUID, and Remove erases all of them.
void HandleDatabase::Add(EFI_HANDLE handle, const EFI_GUID& guid, void* interface) {
  Protocols(handle)->push_back({Intern(guid), interface, {}});
}

void HandleDatabase::Remove(EFI_HANDLE handle, const EFI_GUID& guid) {
  std::vector<ProtocolRecord>* protocols = Protocols(handle);
  std::erase_if(*protocols, [&](const ProtocolRecord& p) { return *p.guid == guid; });
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID& guid) const {
  std::vector<EFI_HANDLE> handles;
  for (EFI_HANDLE handle : Handles())
    if (Find(handle, guid) != nullptr) handles.push_back(handle);
  return handles;
}

void* HandleDatabase::Register(const EFI_GUID& guid, EFI_EVENT event) {
  NotifyRegistration& registration = registrations_.emplace_back(NotifyRegistration{Intern(guid), event, {}});
  live_registrations_.emplace(&registration, &registration);
  return &registration;
}

NotifyRegistration* HandleDatabase::FindRegistration(void* key) {
  auto it = live_registrations_.find(key);
  return it == live_registrations_.end() ? nullptr : it->second;
}

// Walks the deque rather than the live map, whose order is unspecified, to return registrations in
// the order they were made.
std::vector<NotifyRegistration*> HandleDatabase::RegistrationsFor(const EFI_GUID& guid) {
  std::vector<NotifyRegistration*> found;
  for (NotifyRegistration& registration : registrations_)
    if (live_registrations_.count(&registration) && *registration.guid == guid) found.push_back(&registration);
  return found;
}

std::vector<const NotifyRegistration*> HandleDatabase::LiveRegistrations() {
  std::vector<const NotifyRegistration*> found;
  for (NotifyRegistration& registration : registrations_)
    if (live_registrations_.count(&registration)) found.push_back(&registration);
  return found;
}

// Only the live entries go; the registrations keep their addresses, so their keys are not handed
// out again.
void HandleDatabase::DropRegistrationsOf(EFI_EVENT event) {
  std::erase_if(live_registrations_, [&](const auto& entry) { return entry.second->event == event; });
}

// Equal GUIDs share one pointer. The deque only grows, so the pointer outlasts the interface or
// registration it was interned for.
const EFI_GUID* HandleDatabase::Intern(const EFI_GUID& guid) {
  auto it = std::find(guids_.begin(), guids_.end(), guid);
  return it != guids_.end() ? &*it : &guids_.emplace_back(guid);
}

}  // namespace sim
