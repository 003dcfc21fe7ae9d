// An SPI flash part as its identification commands see it: Read JEDEC ID (0x9F) answers the
// manufacturer, memory type and capacity bytes, Read SFDP (0x5A) its discoverable parameters.
// The array itself is not modelled.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/hardware/sfdp_table.h"

namespace sim {

struct SpiFlashPartConfig {
  std::vector<uint8_t> jedec_id = {0xEF, 0x40, 0x18};  // manufacturer first
  uint64_t size_bytes = 16 << 20;
  // None: a part without SFDP, whose SFDP space reads as ones.
  std::optional<SfdpFields> sfdp = SfdpFields{};
};

class SpiFlashPart {
 public:
  explicit SpiFlashPart(const SpiFlashPartConfig& config);

  uint64_t SizeBytes() const { return size_bytes_; }
  // The first `count` bytes the part shifts out for 0x9F; past its ID it repeats ones.
  std::vector<uint8_t> ReadJedecId(size_t count) const;
  // `count` bytes of the SFDP space from `address`; past the tables the space reads as ones.
  std::vector<uint8_t> ReadSfdp(uint32_t address, size_t count) const;

 private:
  std::vector<uint8_t> jedec_id_;
  uint64_t size_bytes_;
  std::vector<uint8_t> sfdp_;
};

}  // namespace sim
