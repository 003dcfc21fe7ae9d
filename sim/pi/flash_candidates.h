// The platform configuration values through which a platform build describes the flash parts
// a board may carry: for each candidate, four pointer values under one token number, in the
// device information, interface parameter and two device field token spaces; beside them, in
// the device information space, the 32-bit token of the part chosen at the last boot.
//
// Value layouts (little-endian):
//   device information   0x00 interface type (0, 1 parallel; 2 never identified; 3 SPI)
//                        0x04 device ID, 0x08 a word carried along, 0x0C block size in
//                        256-byte units, 0x0E block count
//   parallel parameters  0x04 ID address, 0x0C first and 0x14 second command address
//   SPI parameters       0x04 12 opaque bytes, 0x10-0x16 one byte per flag or field (flags 0
//                        to 3, ID selector, a 3-bit field, non-volatile status), 0x18 4 opaque
//                        bytes, 0x20 and 0x24 two 32-bit values
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared_values.h"
#include "sim/pi/platform_services.h"

namespace sim {

// From the table of shared values rather than from the driver.
inline constexpr const EFI_GUID& kFlashDeviceInfoSpace = shared_values::FlashDeviceInfoTokenSpaceGuid;
inline constexpr UINTN kSelectedFlashToken = shared_values::SelectedTokenNumber.number;
inline constexpr UINTN kSfdpFlashToken = shared_values::SfdpDeviceId.number;
inline constexpr uint32_t kSfdpDeviceId = shared_values::SfdpIdentified;

// Where the flash support publishes the BIOS region's mapped address, a 32-bit value.
inline constexpr const EFI_GUID& kBiosMappedBaseSpace = shared_values::BiosMappedBaseTokenSpaceGuid;
inline constexpr UINTN kBiosMappedBaseToken = shared_values::BiosMappedBase.number;

struct ParallelFlashParams {
  uint64_t id_address = 0;
  uint64_t first_command_address = 0;
  uint64_t second_command_address = 0;
};

struct SpiFlashCandidateParams {
  std::array<uint8_t, 12> opaque{};
  std::array<bool, 4> flags{};
  uint8_t id_selector = 0;
  uint8_t field = 0;
  bool non_volatile_status = false;
  std::array<uint8_t, 4> more_opaque{};
  uint32_t erase_block_size = 0;
  uint32_t value = 0;
};

struct FlashPartCandidate {
  UINTN token;
  uint8_t interface_type = 3;
  uint32_t device_id = 0;
  uint32_t carried_word = 0;
  uint16_t block_size_units = 0;
  uint16_t block_count = 0;
  // The raw values, empty for a value the platform left out; ParallelParamsValue and
  // SpiParamsValue build the interface parameters.
  std::vector<uint8_t> interface_params;
  std::vector<uint8_t> field1;
  std::vector<uint8_t> field2;
};

std::vector<uint8_t> DeviceInfoValue(const FlashPartCandidate& candidate);
std::vector<uint8_t> ParallelParamsValue(const ParallelFlashParams& params);
std::vector<uint8_t> SpiParamsValue(const SpiFlashCandidateParams& params);

// The candidates' values and the selected token (0: none chosen yet), as PCD tokens.
std::vector<PlatformServicesConfig::PcdToken> FlashCandidateTokens(const std::vector<FlashPartCandidate>& candidates,
                                                                   uint32_t selected_token = 0);

// The flash support's values as every platform build that carries the driver declares them: the
// candidates, with the generic SFDP candidate among them unless one of its token replaces it,
// the selected token and the BIOS mapped base (0).
std::vector<PlatformServicesConfig::PcdToken> FlashSupportTokens(std::vector<FlashPartCandidate> candidates = {},
                                                                 uint32_t selected_token = 0);

}  // namespace sim
