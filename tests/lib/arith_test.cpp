/*
 * Checks 64-by-32-bit multiplication and division against fixed results, including products that
 * wrap and a null remainder pointer.
 */
#include "lib/arith.h"

#include <gtest/gtest.h>

namespace {

using namespace pcm;

TEST(Mul64By32, GivesTheProductModulo2To64) {
  EXPECT_EQ(Mul64By32(1193, 1000), 1193000u);
  EXPECT_EQ(Mul64By32(0x100000000ull, 0x80000000u), 0x8000000000000000ull);
  EXPECT_EQ(Mul64By32(0xFFFFFFFFFFFFFFFFull, 2), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(Mul64By32(0x8000000000000000ull, 4), 0u);
}

TEST(Div64By32, GivesQuotientAndRemainder) {
  // Starts at a value no case expects, so a remainder left unwritten shows.
  UINT32 remainder = 0xDEAD;
  EXPECT_EQ(Div64By32(1000, 16, &remainder), 62u);
  EXPECT_EQ(remainder, 8u);
  EXPECT_EQ(Div64By32(1000, 16, nullptr), 62u);
  EXPECT_EQ(Div64By32(0xFFFFFFFFFFFFFFFFull, 10, &remainder), 1844674407370955161ull);
  EXPECT_EQ(remainder, 5u);
  // 2^64 - 1 is (2^32 - 1) * (2^32 + 1), hence no remainder.
  EXPECT_EQ(Div64By32(0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, &remainder), 0x100000001ull);
  EXPECT_EQ(remainder, 0u);
}

}  // namespace
