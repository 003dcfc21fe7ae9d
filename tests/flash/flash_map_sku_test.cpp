// Board regions by SKU and key: the active SKU's come first, SKU 0's are the fallback, excluded
// entries never count, and every candidate visited is verified.
#include <gtest/gtest.h>

#include "tests/flash/flash_map_fixture.h"

namespace flash_map_test {
namespace {

constexpr uint16_t kKey = 0xFFFF;
// Bit 15 of the flags word, written out: a wrong constant in the driver must show.
constexpr uint16_t kExcluded = 0x8000;

class FlashMapSkuTest : public DeviceMapTest {
 protected:
  EFI_STATUS BootWithSku(std::vector<flashmap::Region> regions, std::optional<UINTN> active_sku) {
    sim::PlatformServicesConfig config = Platform();
    if (active_sku) {
      config.sku_query = sim::Arrival::BeforeDriver;
      config.active_sku = *active_sku;
    }
    return Boot(LayoutOf(std::move(regions)), config);
  }

  // The region FlashMapFindForSku picks, as its offset from the flash base; nullopt for none.
  std::optional<uint64_t> Pick(uint16_t key, UINT8 instance) {
    address_ = 0;
    EFI_STATUS status = pcm::FlashMapFindForSku(key, instance, &address_, &size_);
    EXPECT_EQ(pcm::FlashMapFindAddressForSku(key, instance),
              EFI_ERROR(status) ? nullptr : reinterpret_cast<void*>(address_));
    if (EFI_ERROR(status)) {
      EXPECT_STATUS(EFI_NOT_FOUND, status);
      return std::nullopt;
    }
    EXPECT_EQ(size_, 0x1000u);
    return address_ - kFlashBase;
  }
};

TEST_F(FlashMapSkuTest, TheActiveSkusRegionIsPreferredAndSkuZerosIsTheFallback) {
  ASSERT_STATUS(EFI_SUCCESS, BootWithSku({BoardRegionOf(0, kKey, 0x1000), BoardRegionOf(3, kKey, 0x2000),
                                          BoardRegionOf(3, 0x0001, 0x3000)},
                                         3));
  EXPECT_EQ(Pick(kKey, 1), 0x2000u);
  EXPECT_EQ(Pick(0x0001, 1), 0x3000u);
  platform_->Sku()->SetActiveSku(5);  // a SKU without regions of its own
  EXPECT_EQ(Pick(kKey, 1), 0x1000u);
  EXPECT_EQ(Pick(0x0001, 1), std::nullopt);  // SKU 3's is not the fallback
  EXPECT_EQ(Pick(0x0002, 1), std::nullopt);
}

TEST_F(FlashMapSkuTest, OnlyTheLow16BitsOfTheAnswerNameTheSku) {
  ASSERT_STATUS(EFI_SUCCESS,
                BootWithSku({BoardRegionOf(0, kKey, 0x1000), BoardRegionOf(0x0103, kKey, 0x2000)}, 0x50103));
  EXPECT_EQ(Pick(kKey, 1), 0x2000u);
}

TEST_F(FlashMapSkuTest, WithoutTheSkuInterfaceSkuZeroIsTheActiveOne) {
  ASSERT_STATUS(EFI_SUCCESS, BootWithSku({BoardRegionOf(3, kKey, 0x1000), BoardRegionOf(0, kKey, 0x2000)}, {}));
  EXPECT_EQ(Pick(kKey, 1), 0x2000u);
}

TEST_F(FlashMapSkuTest, InstancesCountTheMatchingEntriesOfOneSku) {
  ASSERT_STATUS(EFI_SUCCESS, BootWithSku({BoardRegionOf(3, kKey, 0x1000), BoardRegionOf(0, kKey, 0x2000),
                                          BoardRegionOf(3, 0x0001, 0x3000), BoardRegionOf(3, kKey, 0x4000)},
                                         3));
  EXPECT_EQ(Pick(kKey, 1), 0x1000u);
  EXPECT_EQ(Pick(kKey, 2), 0x4000u);
  // No third of SKU 3: the fallback counts SKU 0's from the start, and has one.
  EXPECT_EQ(Pick(kKey, 3), std::nullopt);
  EXPECT_EQ(Pick(kKey, 0), std::nullopt);
}

TEST_F(FlashMapSkuTest, AnExcludedEntryIsNeverReturned) {
  ASSERT_STATUS(EFI_SUCCESS, BootWithSku({BoardRegionOf(3, kKey, 0x1000, kExcluded),
                                          BoardRegionOf(0, kKey, 0x2000, kExcluded | 0x0001),
                                          BoardRegionOf(0, kKey, 0x3000, 0x7FFF)},
                                         3));
  EXPECT_EQ(Pick(kKey, 1), 0x3000u);  // flags below 0x8000 keep an entry in
  EXPECT_EQ(Pick(kKey, 2), std::nullopt);
}

TEST_F(FlashMapSkuTest, EveryCandidateIsVerifiedAndAFailingOneEndsThePass) {
  ASSERT_STATUS(EFI_SUCCESS, BootWithSku({BoardRegionOf(0, kKey, 0x1000), BoardRegionOf(3, 0x0001, 0x2000),
                                          BoardRegionOf(3, kKey, 0x3000)},
                                         3));
  const size_t hashed = platform_->Hash()->Log().size();
  EXPECT_EQ(Pick(kKey, 1), 0x3000u);
  EXPECT_EQ(platform_->Hash()->Log().size(), hashed + 2 * 3);  // all three visited, by both forms Pick asks

  // A candidate that no longer verifies ends its pass: SKU 3's, whose region lies behind it,
  // falls back to SKU 0's; with the first one failing too, neither pass finds anything.
  Reprogram(0x2000, {0x00});
  EXPECT_EQ(Pick(kKey, 1), 0x1000u);
  Reprogram(0x1000, {0x00});
  EXPECT_EQ(Pick(kKey, 1), std::nullopt);
}

TEST_F(FlashMapSkuTest, ABadTableFindsNothing) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(LayoutOf({BoardRegionOf(0, kKey, 0x1000)}),
                                  [](std::vector<uint8_t>& image) { image[0x12] ^= 1; }));
  EXPECT_EQ(Pick(kKey, 1), std::nullopt);
}

}  // namespace
}  // namespace flash_map_test
