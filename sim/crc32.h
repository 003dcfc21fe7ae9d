// CRC-32 as UEFI table headers and the CalculateCrc32 boot service use it (IEEE 802.3).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

uint32_t Crc32(const void* data, size_t size);

}  // namespace sim
