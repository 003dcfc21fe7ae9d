// GUIDs as firmware engineers read them: the registry form, or the protocol's name when known.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/guid.h"

namespace sim {

// 8-4-4-4-12 upper-case hex, as the UEFI specification prints GUIDs.
std::string GuidText(const EFI_GUID& guid);

// The well-known name of a GUID (e.g. "DevicePath", "SimpleTextOut"), or GuidText when unknown.
std::string GuidName(const EFI_GUID& guid);

// The GUID GuidName calls `name`; nullopt for a name it does not give.
std::optional<EFI_GUID> GuidNamed(std::string_view name);

// Lets scenarios and tests give their own GUIDs readable names.
void RegisterGuidName(const EFI_GUID& guid, std::string name);

// An order for GUID-keyed maps and sets (std::less would look for an operator< beside EFI_GUID).
struct GuidLess {
  bool operator()(const EFI_GUID& a, const EFI_GUID& b) const;
};

}  // namespace sim
