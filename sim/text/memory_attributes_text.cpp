#include "sim/text/memory_attributes_text.h"

#include <utility>

#include "platform/memory.h"
#include "shared_values.h"
#include "sim/text/hex_text.h"

namespace sim {

std::string MemoryAttributesText(uint64_t attributes) {
  static constexpr std::pair<uint64_t, const char*> kNames[] = {
      {EFI_MEMORY_UC, "UC"},   {EFI_MEMORY_WC, "WC"},
      {EFI_MEMORY_WT, "WT"},   {EFI_MEMORY_WB, "WB"},
      {EFI_MEMORY_UCE, "UCE"}, {EFI_MEMORY_WP, "WP"},
      {EFI_MEMORY_RP, "RP"},   {EFI_MEMORY_XP, "XP"},
      {EFI_MEMORY_RO, "RO"},   {shared_values::EFI_MEMORY_RUNTIME, "RUNTIME"},
  };
  if (attributes == 0) return "none";
  std::string text;
  for (const auto& [bit, name] : kNames) {
    if ((attributes & bit) == 0) continue;
    text += (text.empty() ? "" : "|") + std::string(name);
    attributes &= ~bit;
  }
  if (attributes != 0) text += (text.empty() ? "" : "|") + HexNumber(attributes, 1);
  return text;
}

}  // namespace sim
