// A package list as the HII database keeps it once it has read it: its GUID, the driver handle
// it was registered for, the types of its packages, and the strings of its string packages by
// language and id. The reader takes the list as UEFI lays it out (package list header, package
// headers, string package headers and string blocks) and refuses what does not hold together.
//
// What the model reads of string blocks: the UCS-2 strings (with or without a font), DUPLICATE,
// SKIP1, SKIP2, the extended blocks (passed over by their length) and END. SCSU-encoded strings
// are refused, as the model does not decode SCSU.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/protocols/hii_database.h"

namespace sim {

struct HiiStringPackage {
  std::string language;  // RFC 4646, as the package names it
  EFI_STRING_ID language_name = 0;
  std::map<EFI_STRING_ID, std::u16string> strings;  // the ids the language defines
};

struct HiiPackageList {
  EFI_GUID guid{};
  EFI_HANDLE driver_handle = nullptr;
  uint32_t length = 0;                  // as registered, end package included
  std::vector<uint8_t> package_types;   // every package but the end package, in order
  std::vector<EFI_GUID> guid_packages;  // the GUIDs of its GUID packages, in order
  std::vector<HiiStringPackage> string_packages;
  // String ids run from 1 to this in every language of the list, defined or not.
  EFI_STRING_ID last_string_id = 0;

  // The string package of `language`, compared without regard to case; null without one.
  HiiStringPackage* Language(std::string_view language);
  const HiiStringPackage* Language(std::string_view language) const;
};

struct HiiPackageListReading {
  std::optional<HiiPackageList> list;
  std::string problem;  // why there is no list
};

// `bytes` holds the list as its header's PackageLength gives it.
HiiPackageListReading ReadPackageList(std::span<const uint8_t> bytes);

}  // namespace sim
