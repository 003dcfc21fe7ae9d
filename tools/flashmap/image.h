// Building flash images from layouts: every region's bytes in place, then the flash device map
// ("HFDM") with each region's SHA-256 digest and a header whose 28 bytes sum to 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/flashmap/layout.h"

namespace flashmap {

using Digest = std::array<uint8_t, 32>;

inline constexpr uint32_t kSignature = 0x4D444648;  // "HFDM"
// Where the header keeps the byte that makes it sum to 0: the first reserved byte.
inline constexpr size_t kHeaderSumByte = 0x11;

Digest Sha256(const uint8_t* bytes, size_t size);

// Throws LayoutError for a layout whose table or regions do not fit its image.
std::vector<uint8_t> BuildImage(const Layout& layout);

// Sets the header's sum byte after a change to the header at `at`.
void SealHeader(std::vector<uint8_t>& image, uint64_t at);

}  // namespace flashmap
