/*
 * Encodes a flash layout into descriptor bytes once, in the constructor, and decodes 32-bit words
 * from those bytes on request. The constructor writes through Put and Word reads back through At,
 * so both must agree on little-endian order. Word finds a section from the base fields in the
 * stored map words, not from the constants, so the bytes alone decide what a reader sees.
 * Unaligned regions and unsupported part sizes or counts throw SetUpError.
 */
#include "sim/hardware/flash_descriptor.h"

#include <bit>
#include <string>

#include "sim/core/set_up_error.h"

namespace sim {

namespace {

constexpr size_t kSignatureOffset = 0x10;
constexpr size_t kComponentBase = 0x30;
constexpr size_t kRegionBase = 0x40;
constexpr size_t kMasterBase = 0x80;
constexpr uint64_t kSmallestPart = 512 << 10;
constexpr unsigned kLargestDensityCode = 7;
constexpr uint32_t kNoSecondPart = 0xF;
constexpr uint32_t kRegionNotInUse = 0x00007FFF;  // base above limit
constexpr uint64_t kRegionUnit = 0x1000;
constexpr unsigned kMasters = 1;

[[noreturn]] void SetUpMistake(const char* message) { throw SetUpError(std::string("flash descriptor: ") + message); }

// The code is the power of two above 512 KiB: 512 KiB gives 0, 16 MiB gives 24 - 19 = 5 and 64 MiB
// gives 7.
uint32_t DensityCode(uint64_t bytes) {
  if (bytes < kSmallestPart || !std::has_single_bit(bytes) ||
      std::countr_zero(bytes) - std::countr_zero(kSmallestPart) > static_cast<int>(kLargestDensityCode))
    SetUpMistake("a part size that is no power of two from 512 KiB to 64 MiB");
  return static_cast<uint32_t>(std::countr_zero(bytes) - std::countr_zero(kSmallestPart));
}

// Base and inclusive limit are stored as block numbers: 0x1000 to 0x2FFF gives 1 | 2 << 16 =
// 0x00020001.
uint32_t RegionValue(const std::optional<FlashRegionRange>& range) {
  if (!range) return kRegionNotInUse;
  if (range->base % kRegionUnit != 0 || (range->limit + 1) % kRegionUnit != 0 || range->limit < range->base)
    SetUpMistake("a region that does not span whole 4 KiB blocks");
  return static_cast<uint32_t>(range->base / kRegionUnit) | static_cast<uint32_t>(range->limit / kRegionUnit) << 16;
}

}  // namespace

FlashDescriptor::FlashDescriptor(const FlashDescriptorConfig& config, const std::vector<uint64_t>& part_bytes) {
  if (part_bytes.empty() || part_bytes.size() > 2) SetUpMistake("one or two flash parts");
  // Bytes that no Put below reaches keep the value of erased flash.
  bytes_.fill(0xFF);

  Put(kSignatureOffset, kSignature);
  // Map word 0: component section base / 16, component count - 1, region section base / 16,
  // region count - 1. Word 1: master section base / 16, master count - 1.
  Put(kSignatureOffset + 4,
      static_cast<uint32_t>(kComponentBase >> 4) |
          (config.component_count_field.value_or(static_cast<uint8_t>(part_bytes.size() - 1)) & 3u) << 8 |
          static_cast<uint32_t>(kRegionBase >> 4) << 16 | (FlashDescriptorConfig::kRegions - 1) << 24);
  Put(kSignatureOffset + 8, static_cast<uint32_t>(kMasterBase >> 4) | (kMasters - 1) << 8);
  Put(kSignatureOffset + 12, 0);

  uint32_t second = part_bytes.size() == 2 ? DensityCode(part_bytes[1]) : kNoSecondPart;
  // One 16 MiB part gives 0xF5; a second of 8 MiB makes it 0x45.
  Put(kComponentBase, DensityCode(part_bytes[0]) | second << 4);
  for (unsigned n = 0; n < FlashDescriptorConfig::kRegions; ++n)
    Put(kRegionBase + 4 * size_t{n}, RegionValue(config.regions[n]));
  // Each access field holds 12 bits, so access bits for regions 12-15 are dropped here.
  Put(kMasterBase, uint32_t{config.bios_read_access & 0xFFFu} << 8 | uint32_t{config.bios_write_access & 0xFFFu} << 20);
}

uint32_t FlashDescriptor::Word(Section section, uint32_t index) const {
  uint32_t map0 = At(kSignatureOffset + 4), map1 = At(kSignatureOffset + 8);
  size_t base = kSignatureOffset;
  switch (section) {
    case Section::Map: break;
    case Section::Component: base = (map0 & 0xFF) << 4; break;
    case Section::Region: base = (map0 >> 16 & 0xFF) << 4; break;
    case Section::Master: base = (map1 & 0xFF) << 4; break;
  }
  size_t offset = base + 4 * size_t{index};
  // Checked before At, which indexes without a bounds check: map index 1020 gives offset 0x1000
  // and reads as ones.
  return offset + 4 <= kBytes ? At(offset) : 0xFFFFFFFF;
}

uint32_t FlashDescriptor::At(size_t offset) const {
  return uint32_t{bytes_[offset]} | uint32_t{bytes_[offset + 1]} << 8 | uint32_t{bytes_[offset + 2]} << 16 |
         uint32_t{bytes_[offset + 3]} << 24;
}

void FlashDescriptor::Put(size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace sim
