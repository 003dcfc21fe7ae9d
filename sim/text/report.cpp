#include "sim/text/report.h"

#include <algorithm>
#include <limits>

#include "platform/protocols/device_path.h"
#include "platform/protocols/driver_binding.h"
#include "shared_values.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"
#include "sim/text/open_attributes_text.h"
#include "sim/text/utf8.h"

namespace sim {

std::string DescribeHandleDatabase(const Firmware& firmware) {
  std::string out;
  for (EFI_HANDLE handle : firmware.Handles()) {
    out += firmware.HandleName(handle);
    if (firmware.HasProtocol(handle, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID)) {
      const auto* path = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
          firmware.InterfaceOn(handle, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID));
      // Paths on handles come from the firmware and its drivers, so they are read unbounded.
      out += "  " + DevicePathToText(path, std::numeric_limits<size_t>::max());
    }
    if (handle == firmware.FirmwareImageHandle()) out += "  (firmware image)";
    if (handle == firmware.DriverImageHandle()) out += "  (driver image)";
    out += '\n';
    for (const EFI_GUID& protocol : firmware.ProtocolsOn(handle)) {
      out += "    " + GuidName(protocol);
      if (protocol == shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID) {
        const auto* binding = static_cast<const EFI_DRIVER_BINDING_PROTOCOL*>(firmware.InterfaceOn(handle, protocol));
        out += " (image " + firmware.HandleName(binding->ImageHandle) + ", version " + HexNumber(binding->Version, 2) +
               ")";
      }
      for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware.OpenInfo(handle, protocol)) {
        if ((open.Attributes & kHoldingOpens) == 0) continue;
        out += "  [" + OpenAttributesText(open.Attributes) + " by " + firmware.HandleName(open.AgentHandle);
        if (open.ControllerHandle != nullptr && open.ControllerHandle != handle)
          out += " for " + firmware.HandleName(open.ControllerHandle);
        out += "]";
      }
      out += '\n';
    }
  }
  return out;
}

std::string DescribeDevicePathVariables(const Firmware& firmware, const std::vector<std::u16string>& names) {
  std::string out;
  for (const std::u16string& name : names) {
    std::optional<Variable> variable = firmware.GetVariable(name, shared_values::EFI_GLOBAL_VARIABLE);
    std::string line = Utf8(name);
    line.resize(std::max<size_t>(line.size(), 10), ' ');
    if (!variable) {
      out += line + " (absent)\n";
      continue;
    }
    const auto* path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(variable->data.data());
    out += line + " attributes " + HexNumber(variable->attributes) + ", " + std::to_string(variable->data.size()) +
           " bytes: " + DevicePathToText(path, variable->data.size()) + '\n';
  }
  return out;
}

std::string DescribeEffects(const EffectsLog& effects, size_t first, const std::vector<EffectKind>& hidden) {
  std::string out;
  const std::vector<Effect>& entries = effects.Entries();
  // A start at or past the end gives empty text, so a caller can note the log's size before an
  // action and report just what was added.
  for (size_t i = first; i < entries.size(); ++i) {
    if (std::find(hidden.begin(), hidden.end(), entries[i].kind) != hidden.end()) continue;
    std::string kind = EffectKindName(entries[i].kind);
    kind.resize(std::max<size_t>(kind.size(), 10), ' ');
    out += "  " + kind + entries[i].text + '\n';
  }
  return out;
}

}  // namespace sim
