// VerifyRegionDigest on its own: its argument checks, and the digest size the hash protocol
// must report.
#include <gtest/gtest.h>

#include "flash/flash_map.h"
#include "sim/hardware/flash_image_memory.h"
#include "tests/flash/flash_map_fixture.h"
#include "tools/flashmap/image.h"

namespace flash_map_test {
namespace {

const std::vector<uint8_t> kRegion(0x100, 0xC3);

// A hash protocol whose answers a test sets: a digest of `reported` bytes, each 0xAB.
struct FakeHash {
  static inline UINTN reported = 32;
  static inline EFI_STATUS size_status = EFI_SUCCESS;

  static EFI_STATUS EFIAPI GetHashSize(const EFI_HASH_PROTOCOL*, const EFI_GUID*, UINTN* size) {
    *size = reported;
    return size_status;
  }
  static EFI_STATUS EFIAPI Hash(const EFI_HASH_PROTOCOL*, const EFI_GUID*, BOOLEAN, const UINT8*, UINT64,
                                EFI_HASH_OUTPUT* output) {
    std::memset(*output->Sha256Hash, 0xAB, reported);
    return EFI_SUCCESS;
  }
};
const EFI_HASH_PROTOCOL kFakeHash = {FakeHash::GetHashSize, FakeHash::Hash};

class RegionDigestTest : public test_support::SimulatedFirmwareTest {
 protected:
  void SetUp() override {
    ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
    SetPoolBaseline();
    FakeHash::reported = 32;
    FakeHash::size_status = EFI_SUCCESS;
  }
  // The region lies in flash the board places, where the hash protocol reads it.
  EFI_PHYSICAL_ADDRESS Region() const { return flash_.Base(); }
  sim::FlashImageMemory flash_{sim::FlashImageMemory::kLowMemoryBase, kRegion};
  sim::HashService sha256_;
};

TEST_F(RegionDigestTest, TheRegionsSha256DecidesAndOnlyThat) {
  const flashmap::Digest digest = flashmap::Sha256(kRegion.data(), kRegion.size());
  EXPECT_STATUS(EFI_SUCCESS, pcm::VerifyRegionDigest(sha256_.Protocol(), 0, digest.data(), Region(), kRegion.size()));
  flashmap::Digest other = digest;
  other[31] ^= 1;
  EXPECT_STATUS(EFI_SECURITY_VIOLATION,
                pcm::VerifyRegionDigest(sha256_.Protocol(), 0, other.data(), Region(), kRegion.size()));
  // The digest of fewer bytes is another digest.
  EXPECT_STATUS(EFI_SECURITY_VIOLATION,
                pcm::VerifyRegionDigest(sha256_.Protocol(), 0, digest.data(), Region(), kRegion.size() - 1));
}

TEST_F(RegionDigestTest, ArgumentsAndFailuresOfTheHashProtocol) {
  const flashmap::Digest digest = flashmap::Sha256(kRegion.data(), kRegion.size());
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::VerifyRegionDigest(nullptr, 0, digest.data(), Region(), 1));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::VerifyRegionDigest(sha256_.Protocol(), 0, nullptr, Region(), 1));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::VerifyRegionDigest(sha256_.Protocol(), 0, digest.data(), 0, 1));
  // Refused before any hash protocol is asked, even one that would vouch for address 0.
  const std::vector<uint8_t> vouched(32, 0xAB);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::VerifyRegionDigest(&kFakeHash, 0, vouched.data(), 0, 1));
  EXPECT_STATUS(EFI_UNSUPPORTED, pcm::VerifyRegionDigest(sha256_.Protocol(), 1, digest.data(), Region(), 1));

  sha256_.FailHashing(EFI_DEVICE_ERROR);
  EXPECT_STATUS(EFI_DEVICE_ERROR,
                pcm::VerifyRegionDigest(sha256_.Protocol(), 0, digest.data(), Region(), kRegion.size()));
  FakeHash::size_status = EFI_UNSUPPORTED;
  EXPECT_STATUS(EFI_UNSUPPORTED, pcm::VerifyRegionDigest(&kFakeHash, 0, digest.data(), Region(), 1));
  FakeHash::size_status = EFI_SUCCESS;
  firmware_.FailAllocationsAfter(0);
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, pcm::VerifyRegionDigest(&kFakeHash, 0, digest.data(), Region(), 1));
}

// A region of no bytes has no digest to check (UEFI's hash protocol refuses an empty message),
// so it never verifies, even through a hash protocol that would answer for it.
TEST_F(RegionDigestTest, ARegionOfNoBytesNeverVerifies) {
  const std::vector<uint8_t> expected(32, 0xAB);  // what the fake hands back for any message
  EXPECT_STATUS(EFI_SUCCESS, pcm::VerifyRegionDigest(&kFakeHash, 0, expected.data(), Region(), 1));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::VerifyRegionDigest(&kFakeHash, 0, expected.data(), Region(), 0));
  const flashmap::Digest empty = flashmap::Sha256(kRegion.data(), 0);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::VerifyRegionDigest(sha256_.Protocol(), 0, empty.data(), Region(), 0));
  EXPECT_TRUE(sha256_.Log().empty());
}

// A SHA-256 digest is 32 bytes, and the hash writes all 32 of them: any other size the protocol
// reports fails. Fewer would leave the hash writing past the buffer and a compare of one byte
// passing one content in 256; none would pass any contents; more would read past the entry.
TEST_F(RegionDigestTest, OnlyA32ByteDigestSizeIsTaken) {
  struct Case {
    UINTN reported;
    bool byte_16_differs;
    EFI_STATUS status;
  } cases[] = {
      {32, true, EFI_SECURITY_VIOLATION},  {32, false, EFI_SUCCESS},
      {0, false, EFI_SECURITY_VIOLATION},  {1, false, EFI_SECURITY_VIOLATION},
      {16, true, EFI_SECURITY_VIOLATION},  {16, false, EFI_SECURITY_VIOLATION},
      {31, false, EFI_SECURITY_VIOLATION}, {33, false, EFI_SECURITY_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reported << (c.byte_16_differs ? " bytes, byte 16 differing" : " bytes"));
    std::vector<uint8_t> expected(64, 0xAB);
    if (c.byte_16_differs) expected[16] = 0;
    FakeHash::reported = c.reported;
    EXPECT_STATUS(c.status, pcm::VerifyRegionDigest(&kFakeHash, 0, expected.data(), Region(), kRegion.size()));
  }
}

}  // namespace
}  // namespace flash_map_test
