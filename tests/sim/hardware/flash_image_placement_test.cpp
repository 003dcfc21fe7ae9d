// Where a flash image can be placed: at the top of 4 GiB in a plain build; under AddressSanitizer
// only below the sanitizer's range, and the refusal says what to do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/core/set_up_error.h"
#include "sim/hardware/flash_image_memory.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

constexpr uint64_t kTopOf4GiB = 0xFFF00000;
constexpr char kAdvice[] = "give the image a base below that (the shipped boards use 0x60000000)";

TEST(FlashImagePlacement, AnImageAtTheTopOf4GiBIsPlacedOrRefusedWithWhatToDo) {
  if (sim::kAddressSanitizer) {
    EXPECT_THAT([] { sim::FlashImageMemory image(kTopOf4GiB, {1}); },
                ThrowsMessage<sim::SetUpError>(HasSubstr(kAdvice)));
  } else {
    sim::FlashImageMemory image(kTopOf4GiB, {1});
    EXPECT_EQ(image.Bytes()[0], 1);
  }
}

TEST(FlashImagePlacement, ARefusalBelowTheSanitizersRangeGivesNoSuchAdvice) {
  EXPECT_THAT(
      [] {
        sim::FlashImageMemory first(sim::FlashImageMemory::kLowMemoryBase, {1});
        sim::FlashImageMemory second(sim::FlashImageMemory::kLowMemoryBase, {2});
      },
      ThrowsMessage<sim::SetUpError>(Not(HasSubstr("AddressSanitizer"))));
}

}  // namespace
