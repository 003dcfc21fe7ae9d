// The handle database: handles in creation order, the protocol interfaces on each in installation
// order, the opens recorded against every interface, and the protocol notification registrations.
// It holds the data only; the UEFI rules are kept by the services that use it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/tables/boot_services.h"

namespace sim {

struct OpenRecord {
  EFI_HANDLE agent;
  EFI_HANDLE controller;
  UINT32 attributes;
  UINT32 open_count;
};

struct ProtocolRecord {
  const EFI_GUID* guid;  // interned: ProtocolsPerHandle hands these pointers to its callers
  void* interface;
  std::vector<OpenRecord> opens;  // in the order they were recorded
};

// Agents that hold the interface BY_DRIVER (alone or EXCLUSIVE), in the order they opened it.
std::vector<EFI_HANDLE> DriversHolding(const ProtocolRecord& record);

struct NotifyRegistration {
  const EFI_GUID* guid;
  EFI_EVENT event;
  std::deque<EFI_HANDLE> pending;  // handles that gained the protocol and were not located yet
};

class HandleDatabase {
 public:
  EFI_HANDLE CreateHandle();
  void DestroyHandle(EFI_HANDLE handle);
  bool IsValid(EFI_HANDLE handle) const { return live_handles_.count(handle) != 0; }
  std::vector<EFI_HANDLE> Handles() const;  // creation order
  std::string Name(EFI_HANDLE handle) const;

  // Interfaces of a valid handle; nullptr for anything else.
  std::vector<ProtocolRecord>* Protocols(EFI_HANDLE handle);
  const std::vector<ProtocolRecord>* Protocols(EFI_HANDLE handle) const;
  ProtocolRecord* Find(EFI_HANDLE handle, const EFI_GUID& guid);
  const ProtocolRecord* Find(EFI_HANDLE handle, const EFI_GUID& guid) const;
  void Add(EFI_HANDLE handle, const EFI_GUID& guid, void* interface);
  void Remove(EFI_HANDLE handle, const EFI_GUID& guid);
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& guid) const;  // creation order

  // Registration keys stay unique for the life of the database, so a stale key is recognised.
  void* Register(const EFI_GUID& guid, EFI_EVENT event);
  NotifyRegistration* FindRegistration(void* key);
  std::vector<NotifyRegistration*> RegistrationsFor(const EFI_GUID& guid);
  std::vector<const NotifyRegistration*> LiveRegistrations();  // in the order they were made
  void DropRegistrationsOf(EFI_EVENT event);

 private:
  struct HandleSlot {
    size_t number;
    bool live;
    std::vector<ProtocolRecord> protocols;
  };

  static EFI_HANDLE AsHandle(const HandleSlot& slot) { return const_cast<HandleSlot*>(&slot); }
  const EFI_GUID* Intern(const EFI_GUID& guid);

  // Every handle ever created stays here, so that a handle value is never given out twice.
  std::deque<HandleSlot> slots_;
  std::unordered_map<EFI_HANDLE, HandleSlot*> live_handles_;
  std::deque<EFI_GUID> guids_;
  std::deque<NotifyRegistration> registrations_;
  std::unordered_map<void*, NotifyRegistration*> live_registrations_;
};

}  // namespace sim
