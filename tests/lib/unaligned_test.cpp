/*
 * Exercises the little-endian load and store helpers and the GUID compare and copy helpers on
 * plain byte arrays. Loads read one fixed pattern at several offsets. Stores and the copy write at
 * an odd address into a buffer filled with 0xEE, so a byte written outside the target shows up as
 * a lost 0xEE.
 */
#include "lib/unaligned.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/guid_ops.h"

namespace {

using namespace pcm;

// Bytes 0x11, 0x22, ... 0x99, 0xAA so that every offset gives a distinct value.
constexpr uint8_t kBytes[12] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};

TEST(Loads, ReadLittleEndianValuesAtAnyAlignment) {
  EXPECT_EQ(LoadU16(kBytes), 0x2211);
  EXPECT_EQ(LoadU16(kBytes + 1), 0x3322);
  EXPECT_EQ(LoadU24(kBytes + 1), 0x443322u);
  EXPECT_EQ(LoadU32(kBytes + 3), 0x77665544u);
  EXPECT_EQ(LoadU64(kBytes), 0x8877665544332211ull);
  EXPECT_EQ(LoadU64(kBytes + 3), 0xBBAA998877665544ull);
}

TEST(Loads, TakeOnlyThreeBytesForTwentyFourBits) {
  const uint8_t code[4] = {'e', 'n', 'g', 0xFF};
  // 'e', 'n', 'g' are 0x65, 0x6E, 0x67, lowest byte first; a four-byte read would bring 0xFF into
  // the top byte.
  EXPECT_EQ(LoadU24(code), 0x676E65u);
}

TEST(Stores, WriteLittleEndianBytesAtAnOddAddressAndReturnTheValue) {
  uint8_t buffer[11];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(StoreU64(buffer + 1, 0x0807060504030201ull), 0x0807060504030201ull);
  const uint8_t expected[11] = {0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE};
  // Comparing the whole buffer also proves that bytes 0, 9 and 10 were left alone.
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);

  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(StoreU32(buffer + 1, 0x04030201u), 0x04030201u);
  const uint8_t expected32[11] = {0xEE, 1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(buffer, expected32, sizeof buffer), 0);
}

constexpr EFI_GUID kGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

TEST(GuidEqual, ComparesAllSixteenBytes) {
  EFI_GUID same = kGuid;
  EFI_GUID first_differs = kGuid;
  first_differs.Data1 ^= 1;
  EFI_GUID last_differs = kGuid;
  // Data4[7] is the GUID's sixteenth byte, so a compare that stops early fails here.
  last_differs.Data4[7] ^= 0x80;
  EXPECT_TRUE(GuidEqual(kGuid, same));
  EXPECT_FALSE(GuidEqual(kGuid, first_differs));
  EXPECT_FALSE(GuidEqual(kGuid, last_differs));
}

TEST(GuidCopy, CopiesSixteenBytesToAnyAlignment) {
  uint8_t buffer[18];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(GuidCopy(buffer + 1, kGuid), buffer + 1);
  EXPECT_EQ(std::memcmp(buffer + 1, &kGuid, sizeof kGuid), 0);
  EXPECT_EQ(buffer[0], 0xEE);
  // The copy fills bytes 1 to 16 of 18, which leaves one guard byte on each side.
  EXPECT_EQ(buffer[17], 0xEE);
}

}  // namespace
