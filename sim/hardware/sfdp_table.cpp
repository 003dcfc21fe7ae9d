/*
 * Lays out a flash part's discoverable parameters as a byte image: headers in the first 16 bytes,
 * then the basic table at the address the fields name. SfdpTable checks the fields, fills the
 * image with ones and writes headers and table words over it, while helpers pack the single words.
 * Sizes, addresses or erase type counts that do not fit raise a SetUpError.
 */
#include "sim/hardware/sfdp_table.h"

#include <bit>
#include <string>

#include "sim/core/set_up_error.h"

namespace sim {

namespace {

constexpr uint8_t kOneParameterHeader = 0;  // the count is stored less one
constexpr uint8_t kLegacyAccessProtocol = 0xFF;
constexpr uint16_t kBasicTableId = 0xFF00;
constexpr size_t kHeadersBytes = 16;
constexpr unsigned kEraseTypeSlots = 4;
constexpr uint64_t kLargestLinearBits = 1ULL << 31;

[[noreturn]] void SetUpMistake(const char* message) { throw SetUpError(std::string("SFDP table: ") + message); }

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Numeric fields wider than their slots are masked. The default fields give 0xFF8020E5: 0x05 from
// the low flags, 0x2000 from the opcode, 0xE0 and 0xFF800000 from the unused bits.
uint32_t FirstWord(const SfdpFields& f) {
  constexpr uint32_t kUnusedBits = 0x7U << 5 | 0x1FFU << 23;
  return (f.erase_sizes & 0x3U) | (f.write_granularity_64 ? 1U << 2 : 0) |
         (f.volatile_status_protection ? 1U << 3 : 0) | (f.write_enable_06_for_volatile_status ? 1U << 4 : 0) |
         uint32_t{f.erase_4k_opcode} << 8 | (f.address_bytes & 0x3U) << 17 | kUnusedBits;
}

// Two erase types to a word: size exponent then opcode, each pair a half word; 0 marks a
// type the part does not have.
uint32_t EraseTypesWord(const std::vector<SfdpFields::EraseType>& types, unsigned first) {
  // The default types give 0x520F200C for `first` 0 and 0x0000D810 for `first` 2, where the
  // missing fourth type leaves the upper half 0.
  uint32_t word = 0;
  for (unsigned slot = 0; slot < 2 && first + slot < types.size(); ++slot) {
    const SfdpFields::EraseType& type = types[first + slot];
    word |= (uint32_t{type.size_exponent} | uint32_t{type.opcode} << 8) << (16 * slot);
  }
  return word;
}

}  // namespace

uint32_t SfdpDensityWord(uint64_t part_bytes) {
  uint64_t bits = part_bytes * 8;
  if (bits == 0) SetUpMistake("a part of no bytes");
  // 16 MiB is 2^27 bits and gives 0x07FFFFFF; 512 MiB is 2^32 bits and gives 0x80000020, bit 31
  // marking the rest as an exponent.
  if (bits <= kLargestLinearBits) return static_cast<uint32_t>(bits - 1);
  if (!std::has_single_bit(bits)) SetUpMistake("a part beyond 2 Gbit whose size is no power of two");
  return 1U << 31 | static_cast<uint32_t>(std::countr_zero(bits));
}

std::vector<uint8_t> SfdpTable(const SfdpFields& f, uint64_t part_bytes) {
  // The header stores the address in three bytes, and a table placed lower would overwrite the
  // headers.
  if (f.basic_table_address < kHeadersBytes || f.basic_table_address >= 1U << 24)
    SetUpMistake("the basic table must lie after the headers, within the 24-bit SFDP space");
  if (f.erase_types.size() > kEraseTypeSlots) SetUpMistake("more than four erase types");

  std::vector<uint8_t> bytes(f.basic_table_address + 4 * size_t{f.basic_table_words}, 0xFF);
  Put32(bytes, 0, f.signature);
  bytes[4] = f.minor_revision;
  bytes[5] = f.major_revision;
  bytes[6] = kOneParameterHeader;
  bytes[7] = kLegacyAccessProtocol;
  bytes[8] = static_cast<uint8_t>(kBasicTableId);
  bytes[9] = f.minor_revision;
  bytes[10] = f.major_revision;
  bytes[11] = f.basic_table_words;
  for (int i = 0; i < 3; ++i) bytes[12 + i] = static_cast<uint8_t>(f.basic_table_address >> (8 * i));
  bytes[15] = static_cast<uint8_t>(kBasicTableId >> 8);

  // Words 3 to 7 describe fast reads; this part has none, and their reserved bits read as ones.
  const uint32_t words[] = {
      FirstWord(f),
      f.density_word.value_or(SfdpDensityWord(part_bytes)),
      0,
      0,
      0xFFFFFFEE,
      0x0000FFFF,
      0x0000FFFF,
      EraseTypesWord(f.erase_types, 0),
      EraseTypesWord(f.erase_types, 2),
  };
  // The image ends with the table, so a table of fewer than nine words must stop the loop early;
  // words past the ninth keep their fill of ones.
  for (size_t i = 0; i < f.basic_table_words && i < std::size(words); ++i)
    Put32(bytes, f.basic_table_address + 4 * i, words[i]);
  return bytes;
}

}  // namespace sim
