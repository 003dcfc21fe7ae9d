// The Serial Flash Discoverable Parameters of an SPI flash part (JEDEC JESD216), built from the
// fields a data sheet gives: the SFDP header, one parameter header and the JEDEC basic flash
// parameter table it points to. The part answers its Read SFDP command (0x5A) from these bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shared_values.h"

namespace sim {

struct SfdpFields {
  struct EraseType {
    uint8_t size_exponent;  // the erase size is 2 to this power bytes
    uint8_t opcode;
  };

  uint32_t signature = shared_values::SfdpSignature;  // "SFDP"
  uint8_t minor_revision = 0;
  uint8_t major_revision = 1;
  uint32_t basic_table_address = 0x30;
  uint8_t basic_table_words = 9;  // JESD216: 9; revisions A and later: 16

  // Basic table, first word.
  uint8_t erase_sizes = 0b01;  // bits 1:0: 01 uniform 4 KiB erase, 11 none
  bool write_granularity_64 = true;
  bool volatile_status_protection = false;
  bool write_enable_06_for_volatile_status = false;
  uint8_t erase_4k_opcode = 0x20;
  uint8_t address_bytes = 0;  // 0: three only, 1: three or four, 2: four only
  // Second word: the part's density, unless a part states its density otherwise.
  std::optional<uint32_t> density_word;
  // Eighth and ninth words: up to four erase types.
  std::vector<EraseType> erase_types = {{12, 0x20}, {15, 0x52}, {16, 0xD8}};
};

// The SFDP space of a part of `part_bytes` bytes, up to the end of the basic table.
std::vector<uint8_t> SfdpTable(const SfdpFields& fields, uint64_t part_bytes);

// The density word that states `part_bytes`: bits - 1 up to 2 Gbit, a power of two beyond.
uint32_t SfdpDensityWord(uint64_t part_bytes);

}  // namespace sim
