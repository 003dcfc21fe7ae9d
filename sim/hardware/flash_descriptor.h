// The flash descriptor at the start of an SPI flash that a chipset's SPI controller reads at
// reset: its signature and map, the component section with the parts' densities, the region
// section with each region's base and limit, and the BIOS master's access to the regions.
// Built from those fields into the descriptor's 4 KiB.
//
// Layout (byte offsets): signature 0x0FF0A55A at 0x10, map words 0x14-0x1F, the component
// section at 0x30, the region section (16 regions) at 0x40, the master section at 0x80 with
// the BIOS master first: read access to region n in bit 8 + n, write access in bit 20 + n.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct FlashRegionRange {
  uint64_t base;   // flash linear address, 4 KiB aligned
  uint64_t limit;  // the region's last byte
};

struct FlashDescriptorConfig {
  static constexpr unsigned kRegions = 16;
  // By region number; an empty slot is a region not in use.
  std::array<std::optional<FlashRegionRange>, kRegions> regions{};
  uint16_t bios_read_access = 0;  // bit n: region n
  uint16_t bios_write_access = 0;
  // The map's 2-bit component count field as written, for a descriptor that says other than
  // its parts' number (the reserved 2 and 3); unset, it says the parts' number less one.
  std::optional<uint8_t> component_count_field;
};

class FlashDescriptor {
 public:
  static constexpr uint32_t kSignature = 0x0FF0A55A;
  static constexpr size_t kBytes = 0x1000;
  enum class Section : uint8_t { Map = 0, Component = 1, Region = 2, Master = 3 };

  // `part_bytes`: one or two parts, each a power of two from 512 KiB to 64 MiB.
  FlashDescriptor(const FlashDescriptorConfig& config, const std::vector<uint64_t>& part_bytes);

  // Word `index` of a section, as the controller's observability window shows it: the map
  // section begins with the signature; a word past the descriptor reads as ones.
  uint32_t Word(Section section, uint32_t index) const;
  // The region register value of region n: base bits 14:0, limit bits 30:16, in 4 KiB units.
  uint32_t RegionWord(unsigned region) const { return Word(Section::Region, region); }
  uint32_t BiosMasterWord() const { return Word(Section::Master, 0); }

 private:
  uint32_t At(size_t offset) const;
  void Put(size_t offset, uint32_t value);

  std::array<uint8_t, kBytes> bytes_;
};

}  // namespace sim
