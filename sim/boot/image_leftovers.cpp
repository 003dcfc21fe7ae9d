/*
 * Finds the handles an image acts through and reports what still refers to the image at unload.
 * ImageAgents has to run while the driver bindings are still installed, RecordImageLeftovers once
 * the image has finished its own cleanup but before ReleaseImage, which clears the address ranges
 * that InDriverImage tests. Nothing is removed here: each leftover only becomes a fault.
 */
#include "sim/boot/image_leftovers.h"

#include <algorithm>
#include <string>

#include "platform/protocols/driver_binding.h"
#include "shared_values.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/text/guid_text.h"
#include "sim/text/open_attributes_text.h"
#include "sim/text/report.h"

namespace sim {

std::vector<EFI_HANDLE> ImageAgents(Firmware& firmware, EFI_HANDLE image) {
  // The image comes first because RecordImageLeftovers names it from the front of the list.
  std::vector<EFI_HANDLE> agents = {image};
  HandleDatabase& database = firmware.Database();
  for (EFI_HANDLE handle : database.HandlesWith(shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID)) {
    const auto* binding = static_cast<const EFI_DRIVER_BINDING_PROTOCOL*>(
        database.Find(handle, shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID)->interface);
    // A binding installed on the image's own handle is already covered by the first entry.
    if (binding != nullptr && binding->ImageHandle == image && handle != image) agents.push_back(handle);
  }
  return agents;
}

void RecordImageLeftovers(Firmware& firmware, const std::vector<EFI_HANDLE>& agents) {
  HandleDatabase& database = firmware.Database();
  const std::string unloaded = "UnloadImage of " + database.Name(agents.front()) + " left ";
  // Compares values only, so agents whose handles went away during unload still match their open
  // records.
  auto is_agent = [&](EFI_HANDLE handle) { return std::find(agents.begin(), agents.end(), handle) != agents.end(); };

  for (EFI_HANDLE handle : database.Handles()) {
    for (const ProtocolRecord& protocol : *database.Protocols(handle)) {
      const std::string what = GuidName(*protocol.guid) + " on " + database.Name(handle);
      // One interface can give several faults: one for its pointer and one for each holding open
      // by an agent.
      if (firmware.InDriverImage(protocol.interface))
        firmware.RecordFault(unloaded + what + " pointing into the image");
      // GET_PROTOCOL and BY_HANDLE_PROTOCOL opens need no close; a holding open is a driver
      // that still manages the controller, whose Stop the firmware will call.
      for (const OpenRecord& open : protocol.opens)
        if ((open.attributes & kHoldingOpens) && is_agent(open.agent))
          firmware.RecordFault(unloaded + what + " opened " + OpenAttributesText(open.attributes) + " by " +
                               database.Name(open.agent));
    }
  }

  EventSystem& events = firmware.Events();
  std::vector<const NotifyRegistration*> registrations = database.LiveRegistrations();
  for (const EventSystem::OpenEvent& event : events.OpenEvents()) {
    const bool notify_in_image = firmware.InDriverImage(reinterpret_cast<const void*>(event.notify));
    // A notify function elsewhere does not clear the event, since its context may still lie in the
    // image. When both do, the single fault names the notify function.
    if (!notify_in_image && !firmware.InDriverImage(event.context)) continue;
    const std::string name = events.Name(event.event);
    firmware.RecordFault(unloaded + name + " open, its " + (notify_in_image ? "notify function" : "context") +
                         " in the image");
    // These come on top of the event's own fault: an event with two registrations gives three in
    // all.
    for (const NotifyRegistration* registration : registrations)
      if (registration->event == event.event)
        firmware.RecordFault(unloaded + "the notification of " + name + " for " + GuidName(*registration->guid) +
                             " registered");
  }

  // Tests where the table's data lies, whoever installed it.
  for (const EFI_CONFIGURATION_TABLE& table : firmware.ConfigurationTables())
    if (firmware.InDriverImage(table.VendorTable))
      firmware.RecordFault(unloaded + "configuration table " + GuidName(table.VendorGuid) + " in the image");
}

}  // namespace sim
