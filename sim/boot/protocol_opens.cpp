/*
 * Decides who may open a protocol interface and keeps the open records that later decisions rest
 * on. Open checks its arguments, then the attributes and handles, then the opens already recorded
 * through Conflict; an exclusive request also has the other drivers disconnected before it is
 * recorded. Close takes records out again by agent and controller. Both work on the ProtocolRecord
 * in the firmware's handle database, which ReleaseInterface also reads: a record left here that is
 * not passive makes it refuse a removal.
 */
#include "sim/boot/protocol_opens.h"

#include <algorithm>
#include <vector>

#include "sim/boot/driver_model.h"
#include "sim/boot/handle_database.h"
#include "sim/text/guid_text.h"
#include "sim/text/open_attributes_text.h"

namespace sim {

namespace {

// The one pair of attributes that may be combined. The switches below compare whole values, so the
// pair needs a case of its own.
constexpr UINT32 kByDriverExclusive = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;

// Matches the whole value rather than single bits, so zero or another mix, such as GET_PROTOCOL
// with TEST_PROTOCOL, is refused.
bool IsLegalAttributes(UINT32 attributes) {
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
    case kByDriverExclusive: return true;
  }
  return false;
}

// Open calls this only after IsLegalAttributes has passed, so the switch need not deal with
// unknown values.
bool AgentsAreValid(const HandleDatabase& database, EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE controller,
                    UINT32 attributes) {
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      // The controller here is the child that uses the handle, and a handle cannot be its own
      // child.
      return database.IsValid(agent) && database.IsValid(controller) && handle != controller;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case kByDriverExclusive: return database.IsValid(agent) && database.IsValid(controller);
    case EFI_OPEN_PROTOCOL_EXCLUSIVE: return database.IsValid(agent);
  }
  // What is left are the passive attributes, for which neither agent nor controller is checked.
  return true;
}

// Returns a list of its own, so a caller can disconnect the drivers in it while the record's opens
// change.
std::vector<EFI_HANDLE> OtherDrivers(const ProtocolRecord& record, EFI_HANDLE agent) {
  std::vector<EFI_HANDLE> drivers = DriversHolding(record);
  std::erase(drivers, agent);
  return drivers;
}

// The checks against the opens already recorded, without the attempt to disconnect drivers.
[[nodiscard]] EFI_STATUS Conflict(const ProtocolRecord& record, EFI_HANDLE agent, UINT32 attributes) {
  auto any = [&](auto predicate) { return std::any_of(record.opens.begin(), record.opens.end(), predicate); };
  // Tests the bit, so it finds plain EXCLUSIVE as well as BY_DRIVER with EXCLUSIVE, whoever the
  // holder is, the asking agent included.
  bool exclusive_held = any([](const OpenRecord& o) { return (o.attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0; });
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
      if (exclusive_held) return EFI_ACCESS_DENIED;
      if (any([&](const OpenRecord& o) { return (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) && o.agent == agent; }))
        return EFI_ALREADY_STARTED;
      return OtherDrivers(record, agent).empty() ? EFI_SUCCESS : EFI_ACCESS_DENIED;
    case kByDriverExclusive:
      if (any([&](const OpenRecord& o) { return o.attributes == kByDriverExclusive && o.agent == agent; }))
        return EFI_ALREADY_STARTED;
      // Drivers that hold the interface without exclusivity are no conflict yet: Open disconnects
      // them first and then looks again.
      return exclusive_held ? EFI_ACCESS_DENIED : EFI_SUCCESS;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE: return exclusive_held ? EFI_ACCESS_DENIED : EFI_SUCCESS;
  }
  // Child controller and passive opens share the interface with any holder, even an exclusive one.
  return EFI_SUCCESS;
}

std::string OpenText(const Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE agent,
                     EFI_HANDLE controller) {
  return firmware.HandleName(handle) + " " + GuidName(guid) + " by " + firmware.HandleName(agent) + " for " +
         firmware.HandleName(controller);
}

}  // namespace

EFI_STATUS Open(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, void** interface, EFI_HANDLE agent,
                EFI_HANDLE controller, UINT32 attributes) {
  HandleDatabase& database = firmware.Database();
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (interface == nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_INVALID_PARAMETER;
  // Cleared before the handle is checked, so that a failed open leaves no stale pointer with the
  // caller.
  if (interface != nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *interface = nullptr;
  if (!database.IsValid(handle)) return EFI_INVALID_PARAMETER;
  if (!IsLegalAttributes(attributes) || !AgentsAreValid(database, handle, agent, controller, attributes))
    return EFI_INVALID_PARAMETER;

  ProtocolRecord* record = database.Find(handle, *protocol);
  if (record == nullptr) {
    if (interface != nullptr) *interface = nullptr;  // a test open that passes a pointer learns it too
    return EFI_UNSUPPORTED;
  }
  // A test open ends here, with no record made and the caller's pointer left as it was.
  if (attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_SUCCESS;

  EFI_STATUS conflict = Conflict(*record, agent, attributes);
  // A driver that already holds the interface gets the pointer along with the error status.
  if (conflict == EFI_ALREADY_STARTED) *interface = record->interface;
  if (conflict != EFI_SUCCESS) return conflict;

  if (attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) {
    // Exclusive access asks every other driver that holds the interface to let go.
    // Whether they let go shows in the drivers that remain.
    for (EFI_HANDLE driver : OtherDrivers(*record, agent))
      static_cast<void>(Disconnect(firmware, handle, driver, nullptr));
    // Disconnecting can change the database, so the record is looked up again instead of trusting
    // the earlier pointer.
    record = database.Find(handle, *protocol);
    if (record == nullptr) return EFI_UNSUPPORTED;
    if (!OtherDrivers(*record, agent).empty()) return EFI_ACCESS_DENIED;
  }

  // Repeating the same agent, controller and attributes raises a count: two equal GET_PROTOCOL
  // opens give one record with open_count 2. BY_DRIVER and EXCLUSIVE opens stay at 1, as Conflict
  // turns a repeat away.
  auto same = std::find_if(record->opens.begin(), record->opens.end(), [&](const OpenRecord& o) {
    return o.agent == agent && o.controller == controller && o.attributes == attributes;
  });
  if (same != record->opens.end())
    ++same->open_count;
  else
    record->opens.push_back({agent, controller, attributes, 1});
  *interface = record->interface;

  if (!(attributes & kPassiveOpens))
    firmware.Effects().Record(EffectKind::ProtocolOpened, OpenText(firmware, handle, *protocol, agent, controller) +
                                                              " " + OpenAttributesText(attributes));
  return EFI_SUCCESS;
}

// One call drops all records of the agent and controller pair, whatever their attributes and
// however high their open_count.
EFI_STATUS Close(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                 EFI_HANDLE controller) {
  HandleDatabase& database = firmware.Database();
  // A null controller is accepted because passive and plain exclusive opens can be recorded
  // without one.
  if (protocol == nullptr || !database.IsValid(handle) || !database.IsValid(agent) ||
      (controller != nullptr && !database.IsValid(controller)))
    return EFI_INVALID_PARAMETER;
  ProtocolRecord* record = database.Find(handle, *protocol);
  if (record == nullptr) return EFI_NOT_FOUND;
  size_t removed =
      std::erase_if(record->opens, [&](const OpenRecord& o) { return o.agent == agent && o.controller == controller; });
  if (removed == 0) return EFI_NOT_FOUND;
  firmware.Effects().Record(EffectKind::ProtocolClosed, OpenText(firmware, handle, *protocol, agent, controller));
  return EFI_SUCCESS;
}

}  // namespace sim
