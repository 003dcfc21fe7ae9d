/*
 * Serialises descriptions of flash parts into little-endian byte values and wraps them as PCD
 * tokens. The three value builders each fill a zeroed buffer of fixed size, so bytes they do not
 * write stay zero. FlashSupportTokens completes the candidate list and passes it to
 * FlashCandidateTokens, which emits the selected token first and then four values per candidate.
 * Those four share a token number and differ in their token space, which is what ties them
 * together.
 */
#include "sim/pi/flash_candidates.h"

#include <algorithm>

namespace sim {

namespace {

// The other token spaces, written out here rather than taken from the driver.
constexpr EFI_GUID kInterfaceParamsSpace = {
    0xEC17A54E, 0xFEC1, 0x431B, {0xAD, 0x9C, 0xB4, 0xF0, 0xBC, 0x6E, 0x2E, 0x56}};
constexpr EFI_GUID kDeviceField1Space = {0x2F779836, 0x610C, 0x4615, {0xA4, 0x62, 0x54, 0xE7, 0x3E, 0xF1, 0x61, 0x92}};
constexpr EFI_GUID kDeviceField2Space = {0xE9A68F2A, 0x13F1, 0x4505, {0xB6, 0xA1, 0xE1, 0x82, 0x18, 0x8A, 0xC4, 0x9A}};
constexpr size_t kDeviceInfoBytes = 16;
constexpr size_t kParallelParamsBytes = 0x1C;
constexpr size_t kSpiParamsBytes = 0x28;

// Stores the low `width` bytes of the value, least significant first: 0x1234 with width 2 gives 34
// 12. The buffer must already reach at + width, and width must not exceed 8, the size of the
// value.
void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

PlatformServicesConfig::PcdToken PointerToken(const EFI_GUID& space, UINTN token, std::vector<uint8_t> value) {
  return {space, token, PcdDatabase::Type::Pointer, std::move(value)};
}

}  // namespace

std::vector<uint8_t> DeviceInfoValue(const FlashPartCandidate& c) {
  std::vector<uint8_t> bytes(kDeviceInfoBytes, 0);
  bytes[0] = c.interface_type;
  Put(bytes, 0x04, c.device_id, 4);
  Put(bytes, 0x08, c.carried_word, 4);
  Put(bytes, 0x0C, c.block_size_units, 2);
  Put(bytes, 0x0E, c.block_count, 2);
  return bytes;
}

std::vector<uint8_t> ParallelParamsValue(const ParallelFlashParams& p) {
  std::vector<uint8_t> bytes(kParallelParamsBytes, 0);
  // The addresses are packed without alignment: 8 bytes from 0x04 end at 0x0C, the next at 0x14,
  // and the last at 0x1C, the size of the value.
  Put(bytes, 0x04, p.id_address, 8);
  Put(bytes, 0x0C, p.first_command_address, 8);
  Put(bytes, 0x14, p.second_command_address, 8);
  return bytes;
}

std::vector<uint8_t> SpiParamsValue(const SpiFlashCandidateParams& p) {
  std::vector<uint8_t> bytes(kSpiParamsBytes, 0);
  // Twelve bytes from 0x04 end just before the flags at 0x10. Bytes 0x00-0x03, 0x17 and 0x1C-0x1F
  // are left zero.
  for (size_t i = 0; i < p.opaque.size(); ++i) bytes[0x04 + i] = p.opaque[i];
  for (size_t i = 0; i < p.flags.size(); ++i) bytes[0x10 + i] = p.flags[i] ? 1 : 0;
  bytes[0x14] = p.id_selector;
  bytes[0x15] = p.field;
  bytes[0x16] = p.non_volatile_status ? 1 : 0;
  for (size_t i = 0; i < p.more_opaque.size(); ++i) bytes[0x18 + i] = p.more_opaque[i];
  Put(bytes, 0x20, p.erase_block_size, 4);
  Put(bytes, 0x24, p.value, 4);
  return bytes;
}

std::vector<PlatformServicesConfig::PcdToken> FlashCandidateTokens(const std::vector<FlashPartCandidate>& candidates,
                                                                   uint32_t selected_token) {
  std::vector<PlatformServicesConfig::PcdToken> tokens;
  std::vector<uint8_t> selected(4);
  Put(selected, 0, selected_token, 4);
  tokens.push_back({kFlashDeviceInfoSpace, kSelectedFlashToken, PcdDatabase::Type::U32, selected});
  // A value the platform left out still gets its token, with empty data, so n candidates give 1 +
  // 4n tokens.
  for (const FlashPartCandidate& c : candidates) {
    tokens.push_back(PointerToken(kFlashDeviceInfoSpace, c.token, DeviceInfoValue(c)));
    tokens.push_back(PointerToken(kInterfaceParamsSpace, c.token, c.interface_params));
    tokens.push_back(PointerToken(kDeviceField1Space, c.token, c.field1));
    tokens.push_back(PointerToken(kDeviceField2Space, c.token, c.field2));
  }
  return tokens;
}

std::vector<PlatformServicesConfig::PcdToken> FlashSupportTokens(std::vector<FlashPartCandidate> candidates,
                                                                 uint32_t selected_token) {
  // Looks at the token number alone, so a caller's candidate under this number is kept as given,
  // whatever its other fields hold.
  if (std::none_of(candidates.begin(), candidates.end(),
                   [](const FlashPartCandidate& c) { return c.token == kSfdpFlashToken; })) {
    FlashPartCandidate generic{};
    generic.token = kSfdpFlashToken;
    generic.interface_type = 3;
    generic.device_id = kSfdpDeviceId;
    // Interface type 3 is SPI, so the parameters need the SPI layout; default parameters give 0x28
    // zero bytes. The two device fields stay empty.
    generic.interface_params = SpiParamsValue({});
    candidates.push_back(generic);
  }
  std::vector<PlatformServicesConfig::PcdToken> tokens = FlashCandidateTokens(candidates, selected_token);
  // Added after the candidates' values, so a call with no candidates returns six tokens: the
  // selection, four for the generic part and this one.
  tokens.push_back({kBiosMappedBaseSpace, kBiosMappedBaseToken, PcdDatabase::Type::U32, {0, 0, 0, 0}});
  return tokens;
}

}  // namespace sim
