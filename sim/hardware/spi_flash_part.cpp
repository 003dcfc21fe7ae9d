/*
 * Keeps a part's ID bytes and an SFDP image built once in the constructor. Both reads start from
 * `count` bytes of 0xFF and copy over what exists, so a short or empty source needs no special
 * case.
 */
#include "sim/hardware/spi_flash_part.h"

namespace sim {

SpiFlashPart::SpiFlashPart(const SpiFlashPartConfig& config)
    : jedec_id_(config.jedec_id),
      size_bytes_(config.size_bytes),
      sfdp_(config.sfdp ? SfdpTable(*config.sfdp, config.size_bytes) : std::vector<uint8_t>{}) {}

std::vector<uint8_t> SpiFlashPart::ReadJedecId(size_t count) const {
  std::vector<uint8_t> bytes(count, 0xFF);
  for (size_t i = 0; i < count && i < jedec_id_.size(); ++i) bytes[i] = jedec_id_[i];
  return bytes;
}

std::vector<uint8_t> SpiFlashPart::ReadSfdp(uint32_t address, size_t count) const {
  std::vector<uint8_t> bytes(count, 0xFF);
  // The size_t index widens the sum, so on a 64-bit host an address near 4 GiB does not wrap round
  // to the table's start.
  for (size_t i = 0; i < count && address + i < sfdp_.size(); ++i) bytes[i] = sfdp_[address + i];
  return bytes;
}

}  // namespace sim
