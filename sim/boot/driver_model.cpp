#include "sim/boot/driver_model.h"

#include <algorithm>
#include <vector>

#include "platform/protocols/driver_binding.h"
#include "shared_values.h"
#include "sim/boot/handle_database.h"

namespace sim {

namespace {

struct Binding {
  EFI_HANDLE handle;
  EFI_DRIVER_BINDING_PROTOCOL* protocol;
};

EFI_DRIVER_BINDING_PROTOCOL* BindingOn(const HandleDatabase& database, EFI_HANDLE handle) {
  const ProtocolRecord* record = database.Find(handle, shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID);
  return record == nullptr ? nullptr : static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(record->interface);
}

// The named drivers in their order, then every other binding by descending Version; bindings of
// equal Version keep the order of their handles.
std::vector<Binding> BindingsInConnectOrder(const HandleDatabase& database, EFI_HANDLE* driver_images) {
  std::vector<Binding> ordered;
  auto listed = [&](EFI_HANDLE handle) {
    return std::any_of(ordered.begin(), ordered.end(), [&](const Binding& b) { return b.handle == handle; });
  };
  for (EFI_HANDLE* image = driver_images; image != nullptr && *image != nullptr; ++image)
    if (EFI_DRIVER_BINDING_PROTOCOL* binding = BindingOn(database, *image); binding != nullptr && !listed(*image))
      ordered.push_back({*image, binding});
  std::vector<Binding> others;
  for (EFI_HANDLE handle : database.HandlesWith(shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID))
    if (!listed(handle)) others.push_back({handle, BindingOn(database, handle)});
  std::stable_sort(others.begin(), others.end(),
                   [](const Binding& a, const Binding& b) { return a.protocol->Version > b.protocol->Version; });
  ordered.insert(ordered.end(), others.begin(), others.end());
  return ordered;
}

// Distinct handles that `agent` (any agent when null) opened a protocol of `controller` for with
// `attribute`: the children for BY_CHILD_CONTROLLER, the agents themselves for BY_DRIVER.
std::vector<EFI_HANDLE> OpenersOf(const HandleDatabase& database, EFI_HANDLE controller, EFI_HANDLE agent,
                                  UINT32 attribute) {
  std::vector<EFI_HANDLE> found;
  const std::vector<ProtocolRecord>* protocols = database.Protocols(controller);
  if (protocols == nullptr) return found;
  for (const ProtocolRecord& protocol : *protocols) {
    for (const OpenRecord& open : protocol.opens) {
      if (!(open.attributes & attribute) || (agent != nullptr && open.agent != agent)) continue;
      EFI_HANDLE handle = attribute == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER ? open.controller : open.agent;
      if (database.IsValid(handle) && std::find(found.begin(), found.end(), handle) == found.end())
        found.push_back(handle);
    }
  }
  return found;
}

bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

// Stops one driver's management of `controller`: the given child only, or all its children and
// then the driver itself. True when the driver let go of what it was asked to.
bool StopDriver(Firmware& firmware, EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  const HandleDatabase& database = firmware.Database();
  EFI_DRIVER_BINDING_PROTOCOL* binding = BindingOn(database, driver);
  if (binding == nullptr) return false;
  std::vector<EFI_HANDLE> children = OpenersOf(database, controller, driver, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  bool stop_driver = child == nullptr || (children.size() == 1 && children.front() == child);
  if (child != nullptr) {
    if (std::find(children.begin(), children.end(), child) == children.end()) return true;
    children = {child};
  }
  EFI_STATUS status = EFI_SUCCESS;
  if (!children.empty()) status = binding->Stop(binding, controller, children.size(), children.data());
  if (EFI_ERROR(status)) return false;
  if (!stop_driver) return true;
  status = binding->Stop(binding, controller, 0, nullptr);
  if (EFI_ERROR(status)) return false;
  std::vector<EFI_HANDLE> still = OpenersOf(database, controller, driver, EFI_OPEN_PROTOCOL_BY_DRIVER);
  return still.empty();
}

}  // namespace

EFI_STATUS Connect(Firmware& firmware, EFI_HANDLE controller, EFI_HANDLE* driver_images,
                   EFI_DEVICE_PATH_PROTOCOL* remaining_path, bool recursive) {
  HandleDatabase& database = firmware.Database();
  if (!database.IsValid(controller)) return EFI_INVALID_PARAMETER;
  std::vector<Binding> bindings = BindingsInConnectOrder(database, driver_images);
  if (bindings.empty()) return EFI_NOT_FOUND;

  // A Start can add what a driver asked before it needs, so after every Start the search begins
  // again from the top; a driver that was supported once is not asked again.
  bool started = false;
  for (bool found = true; found;) {
    found = false;
    for (auto binding = bindings.begin(); binding != bindings.end(); ++binding) {
      // A Start may have removed the controller or a driver; offer nothing to what is gone.
      if (!database.IsValid(controller)) break;
      if (BindingOn(database, binding->handle) != binding->protocol) continue;
      EFI_DRIVER_BINDING_PROTOCOL* protocol = binding->protocol;
      if (EFI_ERROR(protocol->Supported(protocol, controller, remaining_path))) continue;
      bindings.erase(binding);
      started |= !EFI_ERROR(protocol->Start(protocol, controller, remaining_path));
      found = true;
      break;
    }
  }
  if (recursive)
    for (EFI_HANDLE child : OpenersOf(database, controller, nullptr, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER))
      // A child that no driver takes is no failure of its parent's connection.
      static_cast<void>(Connect(firmware, child, nullptr, nullptr, true));

  if (started) return EFI_SUCCESS;
  return remaining_path != nullptr && IsEndNode(remaining_path) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS Disconnect(Firmware& firmware, EFI_HANDLE controller, EFI_HANDLE driver_image, EFI_HANDLE child) {
  const HandleDatabase& database = firmware.Database();
  if (!database.IsValid(controller) || (driver_image != nullptr && !database.IsValid(driver_image)) ||
      (child != nullptr && !database.IsValid(child)))
    return EFI_INVALID_PARAMETER;
  bool all_let_go = true;
  for (EFI_HANDLE driver : OpenersOf(database, controller, driver_image, EFI_OPEN_PROTOCOL_BY_DRIVER)) {
    // Stopping one driver can make another let go (a layer it sat on was removed); that one
    // has been stopped already and must not be asked again.
    if (!database.IsValid(controller) || OpenersOf(database, controller, driver, EFI_OPEN_PROTOCOL_BY_DRIVER).empty())
      continue;
    all_let_go &= StopDriver(firmware, controller, driver, child);
  }
  return all_let_go ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

}  // namespace sim
