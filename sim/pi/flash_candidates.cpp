#include "sim/pi/flash_candidates.h"

#include <algorithm>
#include <iterator>

namespace sim {

namespace {

namespace sv = shared_values;
namespace info = sv::FlashDeviceInfoRecord;
namespace parallel = sv::MappedFlashInterfaceParams;
namespace spi = sv::SpiFlashInterfaceParams;

// The interface parameter layouts give no size: a value ends with its last field.
constexpr size_t End(sv::Field last) { return last.offset + last.size; }
constexpr size_t kParallelParamsBytes = End(parallel::SecondCommandAddress);
constexpr size_t kSpiParamsBytes = End(spi::Value2);

void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put(std::vector<uint8_t>& bytes, sv::Field field, uint64_t value) {
  Put(bytes, field.offset, value, static_cast<unsigned>(field.size));
}
template <size_t N>
void Put(std::vector<uint8_t>& bytes, sv::Field field, const std::array<uint8_t, N>& value) {
  std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

PlatformServicesConfig::PcdToken PointerToken(const EFI_GUID& space, UINTN token, std::vector<uint8_t> value) {
  return {space, token, PcdDatabase::Type::Pointer, std::move(value)};
}

}  // namespace

std::vector<uint8_t> DeviceInfoValue(const FlashPartCandidate& c) {
  std::vector<uint8_t> bytes(info::kSize, 0);
  Put(bytes, info::InterfaceType, c.interface_type);
  Put(bytes, info::DeviceId, c.device_id);
  Put(bytes, info::Carried, c.carried_word);
  Put(bytes, info::BlockSize, c.block_size_units);
  Put(bytes, info::BlockCount, c.block_count);
  return bytes;
}

std::vector<uint8_t> ParallelParamsValue(const ParallelFlashParams& p) {
  std::vector<uint8_t> bytes(kParallelParamsBytes, 0);
  Put(bytes, parallel::IdAddress, p.id_address);
  Put(bytes, parallel::FirstCommandAddress, p.first_command_address);
  Put(bytes, parallel::SecondCommandAddress, p.second_command_address);
  return bytes;
}

std::vector<uint8_t> SpiParamsValue(const SpiFlashCandidateParams& p) {
  constexpr sv::Field kFlags[] = {spi::Flag0, spi::Flag1, spi::Flag2, spi::Granularity64};
  static_assert(std::size(kFlags) == std::tuple_size_v<decltype(p.flags)>);
  static_assert(spi::Opaque.size == std::tuple_size_v<decltype(p.opaque)>);
  static_assert(spi::Opaque2.size == std::tuple_size_v<decltype(p.more_opaque)>);
  std::vector<uint8_t> bytes(kSpiParamsBytes, 0);
  Put(bytes, spi::Opaque, p.opaque);
  for (size_t i = 0; i < p.flags.size(); ++i) Put(bytes, kFlags[i], p.flags[i] ? 1 : 0);
  Put(bytes, spi::JedecIdSelector, p.id_selector);
  Put(bytes, spi::Flags9To7, p.field);
  Put(bytes, spi::NonVolatileStatus, p.non_volatile_status ? 1 : 0);
  Put(bytes, spi::Opaque2, p.more_opaque);
  Put(bytes, spi::Value1, p.erase_block_size);
  Put(bytes, spi::Value2, p.value);
  return bytes;
}

std::vector<PlatformServicesConfig::PcdToken> FlashCandidateTokens(const std::vector<FlashPartCandidate>& candidates,
                                                                   uint32_t selected_token) {
  std::vector<PlatformServicesConfig::PcdToken> tokens;
  std::vector<uint8_t> selected(4);
  Put(selected, 0, selected_token, 4);
  tokens.push_back({kFlashDeviceInfoSpace, kSelectedFlashToken, PcdDatabase::Type::U32, selected});
  for (const FlashPartCandidate& c : candidates) {
    tokens.push_back(PointerToken(kFlashDeviceInfoSpace, c.token, DeviceInfoValue(c)));
    tokens.push_back(PointerToken(sv::FlashInterfaceParamsTokenSpaceGuid, c.token, c.interface_params));
    tokens.push_back(PointerToken(sv::DeviceField1TokenSpaceGuid, c.token, c.field1));
    tokens.push_back(PointerToken(sv::DeviceField2TokenSpaceGuid, c.token, c.field2));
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
