// The flash device record built from a candidate: the size code, the parallel and SPI
// interface parameters, and the arguments it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "flash/flash_device.h"
#include "platform/status.h"
#include "sim/pi/flash_candidates.h"
#include "tests/support/simulated_firmware_test.h"

namespace {

// Converts simulated flash candidates into device records and checks the results field by field.
// Each conversion test describes a part in the simulator's terms, has CandidateOf turn it into the
// candidate the driver reads, and passes that to FlashDeviceConvert. The interface type decides
// how the record's untyped parameter pointer is to be read. The candidate points into the caller's
// params vector, so that vector must outlive it and must not be resized meanwhile.
pcm::FlashCandidate CandidateOf(const sim::FlashPartCandidate& source, std::vector<uint8_t>& params) {
  pcm::FlashCandidate candidate{};
  std::vector<uint8_t> info = sim::DeviceInfoValue(source);
  std::memcpy(candidate.DeviceInfo, info.data(), info.size());
  params = source.interface_params;
  params.resize(pcm::kFlashInterfaceParamsBytes);
  candidate.InterfaceParams = params.data();
  return candidate;
}

TEST(SizeCodeOf, PowersOfTwoFrom128KiBTo64MiBAndNothingElse) {
  // A code n stands for 0x20000 << (n - 1) bytes, so 0x1000000 gives 8. Sizes just outside the
  // range, zero and 0x300000, which lies between two powers, all give 0xFF.
  const std::pair<uint32_t, uint8_t> cases[] = {{0x20000, 1},     {0x40000, 2},    {0x80000, 3},      {0x100000, 4},
                                                {0x200000, 5},    {0x400000, 6},   {0x800000, 7},     {0x1000000, 8},
                                                {0x2000000, 9},   {0x4000000, 10}, {0x10000, 0xFF},   {0x8000000, 0xFF},
                                                {0x300000, 0xFF}, {0, 0xFF},       {0x80000000, 0xFF}};
  for (const auto& [bytes, code] : cases) EXPECT_EQ(pcm::SizeCodeOf(bytes), code) << std::hex << bytes;
}

TEST(FlashDeviceConvert, SpiParametersBecomeFlagsSizeAndCarriedBytes) {
  sim::FlashPartCandidate source{0x10, 3, 0xEF4018, 0x55AA, 0x100, 0x100};
  sim::SpiFlashCandidateParams spi{};
  // Distinct bytes, so that a shifted or reordered copy shows.
  for (size_t i = 0; i < spi.opaque.size(); ++i) spi.opaque[i] = static_cast<uint8_t>(0xA0 + i);
  // The one false flag leaves bit 1 clear, which pins each flag to its own bit.
  spi.flags = {true, false, true, true};
  // 0xFD ends in binary 101, so 5 must arrive; the higher bits are set to show that they are
  // masked off and don't spill into neighbouring flags.
  spi.id_selector = 0xFD;  // bits 2:0 only
  spi.field = 0x06;
  spi.non_volatile_status = true;
  spi.more_opaque = {1, 2, 3, 4};
  spi.erase_block_size = 0x1000;
  spi.value = 0x12345678;
  source.interface_params = sim::SpiParamsValue(spi);
  std::vector<uint8_t> params;
  pcm::FlashCandidate candidate = CandidateOf(source, params);

  pcm::FlashDevice device{};
  ASSERT_STATUS(EFI_SUCCESS, pcm::FlashDeviceConvert(&candidate, &device));
  // The unary plus makes a copy, because EXPECT_EQ would otherwise bind a reference to a field of
  // a packed record.
  EXPECT_EQ(+device.InterfaceType, 3u);
  EXPECT_EQ(+device.DeviceId, 0xEF4018u);
  EXPECT_EQ(+device.CarriedWord, 0x55AAu);
  EXPECT_EQ(device.SizeCode, 8);  // 0x100 × 0x100 × 256: 16 MiB
  EXPECT_EQ(+device.Reserved, 0xFFFF);
  const auto* spi_params = static_cast<const pcm::SpiFlashParams*>(device.InterfaceParams);
  EXPECT_EQ(std::vector<uint8_t>(spi_params->OpaqueBytes, spi_params->OpaqueBytes + 12),
            std::vector<uint8_t>(spi.opaque.begin(), spi.opaque.end()));
  // Bits 0, 2, 3; selector 5 in bits 6:4; 6 in bits 9:7; bit 10.
  EXPECT_EQ(spi_params->Flags, 0x1u | 0x4u | 0x8u | 5u << 4 | 6u << 7 | 1u << 10);
  EXPECT_EQ(spi_params->MoreOpaqueBytes[3], 4);
  // The same product as behind the size code, here in bytes: 0x20000 << 7.
  EXPECT_EQ(spi_params->DeviceSize, 0x1000000u);
  EXPECT_EQ(spi_params->EraseBlockSize, 0x1000u);
  EXPECT_EQ(spi_params->OpaqueValue, 0x12345678u);
}

TEST(FlashDeviceConvert, ParallelParametersAreTheThreeAddresses) {
  sim::FlashPartCandidate source{0x10, 0, 0x22DA};
  // The first address needs all 64 bits, so a cut to 32 would show.
  source.interface_params = sim::ParallelParamsValue({0x1122334455667788, 0xFFF00555, 0xFFF002AA});
  std::vector<uint8_t> params;
  pcm::FlashCandidate candidate = CandidateOf(source, params);
  pcm::FlashDevice device{};
  ASSERT_STATUS(EFI_SUCCESS, pcm::FlashDeviceConvert(&candidate, &device));
  const auto* mapped = static_cast<const pcm::MappedFlashParams*>(device.InterfaceParams);
  EXPECT_EQ(mapped->IdAddress, 0x1122334455667788u);
  EXPECT_EQ(mapped->FirstCommandAddress, 0xFFF00555u);
  EXPECT_EQ(mapped->SecondCommandAddress, 0xFFF002AAu);
  // A size without a code doesn't make the conversion fail.
  EXPECT_EQ(device.SizeCode, 0xFF);  // no blocks
}

TEST(FlashDeviceConvert, RefusesNullArgumentsAndTypesAboveSpi) {
  std::vector<uint8_t> params;
  // Type 4 is the first one past SPI's 3.
  pcm::FlashCandidate candidate = CandidateOf({0x10, 4}, params);
  pcm::FlashDevice device{};
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FlashDeviceConvert(nullptr, &device));
  // This candidate's type is bad too, so the answer shows that null arguments are checked before
  // the type.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FlashDeviceConvert(&candidate, nullptr));
  EXPECT_STATUS(EFI_DEVICE_ERROR, pcm::FlashDeviceConvert(&candidate, &device));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FlashDeviceSetCurrent(nullptr));
}

}  // namespace
