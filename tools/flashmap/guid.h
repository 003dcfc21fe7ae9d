// GUIDs as flash images hold them: 16 bytes, the first three fields little-endian, written and
// read in the registry form 01234567-89AB-CDEF-0123-456789ABCDEF.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flashmap {

using Guid = std::array<uint8_t, 16>;

std::optional<Guid> ParseGuid(std::string_view text);
std::string GuidText(const Guid& guid);

// The region types the driver asks for, by the names a layout may use for them.
std::optional<Guid> RegionTypeNamed(std::string_view name);
// The name of a region type, or empty for one without.
std::string RegionTypeName(const Guid& type);
// Board regions carry a SKU, a key and flags in their identifier.
bool IsBoardRegion(const Guid& type);

}  // namespace flashmap
