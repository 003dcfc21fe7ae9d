/*
 * Joins the names of the OpenProtocol bits set in a value, in table order, and falls back to hex
 * when none of them is known.
 */
#include "sim/text/open_attributes_text.h"

#include "platform/tables/boot_services.h"
#include "sim/text/hex_text.h"

namespace sim {

std::string OpenAttributesText(UINT32 attributes) {
  struct Named {
    UINT32 bit;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, "BY_HANDLE_PROTOCOL"},
      {EFI_OPEN_PROTOCOL_GET_PROTOCOL, "GET_PROTOCOL"},
      {EFI_OPEN_PROTOCOL_TEST_PROTOCOL, "TEST_PROTOCOL"},
      {EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, "BY_CHILD_CONTROLLER"},
      {EFI_OPEN_PROTOCOL_BY_DRIVER, "BY_DRIVER"},
      {EFI_OPEN_PROTOCOL_EXCLUSIVE, "EXCLUSIVE"},
  };
  std::string text;
  for (const Named& named : kNames) {
    if ((attributes & named.bit) == 0) continue;
    if (!text.empty()) text += '|';
    text += named.name;
  }
  // An unknown bit beside a known one is not shown: 0x50 gives BY_DRIVER, 0x40 alone gives 0x40.
  return text.empty() ? HexNumber(attributes) : text;
}

}  // namespace sim
