// The HOB list builder: HOBs as PI lays them out, each within what its 16-bit HobLength can say.
#include "sim/pi/hob_list_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "sim/core/set_up_error.h"

namespace sim_test {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr EFI_GUID kName = {0x1111AAAA, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// The largest HOB a 16-bit length holds at the list's 8-byte alignment, less a GUID HOB's
// header and name.
constexpr size_t kLargestGuidData = 0xFFF8 - sizeof(EFI_HOB_GUID_TYPE);

const EFI_HOB_GENERIC_HEADER* Next(const EFI_HOB_GENERIC_HEADER* hob) {
  return reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<const uint8_t*>(hob) + hob->HobLength);
}

TEST(HobListBuilder, TheLargestHobIsWalkedPastToTheEndHob) {
  sim::HobList list = sim::HobListBuilder().AddGuid(kName, std::vector<uint8_t>(kLargestGuidData, 0x5A)).Build();
  const EFI_HOB_GENERIC_HEADER* guid = Next(list.Start());
  ASSERT_EQ(guid->HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(guid->HobLength, 0xFFF8);
  EXPECT_EQ(Next(guid)->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
}

TEST(HobListBuilder, AHobLongerThanItsLengthCanSayIsASetUpMistake) {
  for (size_t data : {kLargestGuidData + 1, kLargestGuidData + 8, size_t{0x20000}}) {
    SCOPED_TRACE(data);
    EXPECT_THAT([&] { sim::HobListBuilder().AddGuid(kName, std::vector<uint8_t>(data)); },
                ThrowsMessage<sim::SetUpError>(HasSubstr("16-bit HobLength")));
  }
}

}  // namespace
}  // namespace sim_test
