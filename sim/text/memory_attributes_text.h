// Memory attributes and capabilities (EFI_MEMORY_*) as firmware engineers write them:
// "UC|WB|RUNTIME", bits without a name in hex, "none" for 0.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

std::string MemoryAttributesText(uint64_t attributes);

}  // namespace sim
