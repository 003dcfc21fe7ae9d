/*
 * Checks comparing, copying, filling and zeroing of memory by value, by range and by what is left
 * untouched. Short cases have results worked out by hand, while copies are swept over lengths,
 * shifts and alignments and held against memmove on a twin buffer. Whole buffers are compared, so
 * a stray write outside the range fails as well. Where nothing may be read or written, the pointer
 * leads to a page without access rights, and a single touch ends the run.
 */
#include "lib/mem.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

using pcm::MemCompare;
using pcm::MemCopy;
using pcm::MemFill;
using pcm::MemZero;

// A page the process may neither read nor write: touching it ends the test with a fault.
class InaccessiblePage {
 public:
  InaccessiblePage() : page_(mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
  ~InaccessiblePage() { munmap(page_, kSize); }
  void* get() const { return page_; }
  // Tests also pass this as the length of a range, which then covers the whole mapping and no byte
  // beyond it.
  static constexpr size_t kSize = 4096;

 private:
  void* page_;
};

// The length may be smaller than the vectors but must not exceed the shorter one. The expected
// value is signed, since the sign tells which side is larger.
struct CompareCase {
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
  UINT64 length;
  INT64 expected;
};

TEST(MemCompare, GivesTheDifferenceOfTheFirstUnequalBytesAsUnsigned) {
  // 0x80 against 0x7F tells unsigned from signed bytes: 128 - 127 is 1, while signed bytes would
  // give -128 - 127 = -255. The last row differs at index 9, past the first eight-byte word, and
  // gives 1 - 3 = -2.
  const CompareCase cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 3, 0},
      {{0x80}, {0x7F}, 1, 1},
      {{0x00}, {0xFF}, 1, -255},
      {{0xFF}, {0x00}, 1, 255},
      {{1, 5}, {2, 0}, 2, -1},       // the first unequal pair decides
      {{1, 2, 3}, {1, 2, 9}, 2, 0},  // bytes past the length do not count
      {{7, 7, 7, 7, 7, 7, 7, 7, 7, 1}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 3}, 10, -2},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(MemCompare(c.a.data(), c.b.data(), c.length), c.expected) << "length " << c.length;
  }
}

// Long ranges are compared in blocks of words: the first unequal byte still decides, wherever
// it stands in its block.
TEST(MemCompare, FindsTheFirstUnequalByteInLongRanges) {
  // The lengths stand just below, at and above 32, then at larger sizes with and without a
  // remainder to compare after the last full block.
  for (size_t length : {31, 32, 33, 64, 100, 1000}) {
    std::vector<uint8_t> a(length, 0x41);
    for (size_t at = 0; at < length; ++at) {
      std::vector<uint8_t> b = a;
      b[at] = 0x40;
      if (at + 1 < length) b[at + 1] = 0xFF;  // a later, larger difference must not count
      ASSERT_EQ(MemCompare(a.data(), b.data(), length), 1) << "length " << length << " at " << at;
      ASSERT_EQ(MemCompare(b.data(), a.data(), length), -1) << "length " << length << " at " << at;
      // With the length equal to the index of the changed byte, the range ends right before it and
      // must compare equal. At index 0 this is the empty range.
      ASSERT_EQ(MemCompare(a.data(), b.data(), at), 0) << "length " << at;
    }
  }
}

TEST(MemCompare, ReadsNothingForAnEmptyRangeOrTheSameBuffer) {
  InaccessiblePage page;
  uint8_t other[4] = {};
  EXPECT_EQ(MemCompare(page.get(), other, 0), 0);
  EXPECT_EQ(MemCompare(page.get(), page.get(), InaccessiblePage::kSize), 0);
}

TEST(MemCopy, WritesNothingForAnEmptyRangeOrTheSameBuffer) {
  InaccessiblePage page;
  uint8_t other[4] = {};
  // The destination is returned even when there is nothing to do.
  EXPECT_EQ(MemCopy(page.get(), other, 0), page.get());
  EXPECT_EQ(MemCopy(page.get(), page.get(), InaccessiblePage::kSize), page.get());
}

// Every length around the word size, every shift in both directions and every alignment of
// the source, checked against the C library's memmove over the whole buffer.
TEST(MemCopy, MatchesMemmoveForOverlappingAndSeparateRanges) {
  constexpr size_t kBuffer = 96;
  std::vector<uint8_t> pattern(kBuffer);
  // The bytes run from 1 to 96 without a repeat, so a byte copied from or to the wrong place
  // cannot go unnoticed.
  std::iota(pattern.begin(), pattern.end(), uint8_t{1});
  for (size_t length = 0; length <= 40; ++length) {
    // Shifts up to 17 go past two eight-byte words on either side. The destination stays inside
    // the 96 bytes: it starts at 24 - 17 = 7 at the lowest and ends at 31 + 17 + 40 = 88 at the
    // highest.
    for (int shift = -17; shift <= 17; ++shift) {
      for (size_t source_offset = 24; source_offset < 32; ++source_offset) {
        std::vector<uint8_t> expected = pattern;
        std::vector<uint8_t> actual = pattern;
        // A negative shift wraps in the unsigned sum and still gives the right offset: 24 and -17
        // make 7.
        size_t destination_offset = source_offset + shift;
        std::memmove(&expected[destination_offset], &expected[source_offset], length);
        void* result = MemCopy(&actual[destination_offset], &actual[source_offset], length);
        EXPECT_EQ(result, &actual[destination_offset]);
        ASSERT_EQ(actual, expected) << "length " << length << " shift " << shift << " source " << source_offset;
      }
    }
  }
}

// Long copies take the processor's string instructions; overlapping ones keep their direction.
TEST(MemCopy, MatchesMemmoveForLongRanges) {
  constexpr size_t kMargin = 64;
  for (size_t length : {511, 512, 513, 4096 + 3}) {
    std::vector<uint8_t> pattern(length + 2 * kMargin);
    // i * 7 alone would repeat every 256 bytes. The i / 251 term makes bytes 256 apart differ, so
    // a block copied from the wrong place shows.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 251);
    for (int shift : {-33, -8, -1, 1, 8, 33, static_cast<int>(length)}) {
      std::vector<uint8_t> expected = pattern;
      std::vector<uint8_t> actual = pattern;
      // A shift by the full length makes two ranges that touch without overlapping. It starts at
      // 0, while the smaller shifts start at the margin so that a negative one stays inside the
      // buffer.
      size_t source = shift == static_cast<int>(length) ? 0 : kMargin;
      size_t destination = source + shift;
      // Only the shift by the full length gets here: for 511 it ends at 1022, but the pattern has
      // 639 bytes. Both buffers grow by the same zeros and stay comparable.
      if (destination + length > pattern.size()) {
        expected.resize(destination + length);
        actual.resize(destination + length);
      }
      std::memmove(&expected[destination], &expected[source], length);
      MemCopy(&actual[destination], &actual[source], length);
      ASSERT_EQ(actual, expected) << "length " << length << " shift " << shift;
    }
  }
}

TEST(MemCopy, CopiesTenBytesThreeAboveAndThreeBelowTheirSource) {
  const uint8_t source[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  // The source lies at 3 to 12, so the copies land at 6 to 15 and 0 to 9 and overlap it by seven
  // bytes. Copying in the wrong direction would overwrite source bytes before they are read.
  for (int shift : {3, -3}) {
    uint8_t buffer[16] = {};
    std::memcpy(buffer + 3, source, sizeof source);
    MemCopy(buffer + 3 + shift, buffer + 3, sizeof source);
    EXPECT_EQ(std::memcmp(buffer + 3 + shift, source, sizeof source), 0) << "shift " << shift;
  }
}

// Only the given range changes, whatever its alignment and length.
TEST(MemZeroAndMemFill, ChangeExactlyTheGivenRange) {
  constexpr uint8_t kBackground = 0xAA;
  // The eight offsets cover each alignment within a word. The furthest range ends at 7 + 24 = 31,
  // which leaves background bytes behind it to check.
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length <= 24; ++length) {
      std::vector<uint8_t> zeroed(40, kBackground);
      std::vector<uint8_t> filled(40, kBackground);
      EXPECT_EQ(MemZero(&zeroed[offset], length), &zeroed[offset]);
      EXPECT_EQ(MemFill(&filled[offset], length, 0x5C), &filled[offset]);
      for (size_t i = 0; i < zeroed.size(); ++i) {
        bool inside = i >= offset && i < offset + length;
        ASSERT_EQ(zeroed[i], inside ? 0 : kBackground) << "offset " << offset << " length " << length << " at " << i;
        ASSERT_EQ(filled[i], inside ? 0x5C : kBackground) << "offset " << offset << " length " << length << " at " << i;
      }
    }
  }
}

TEST(MemZero, ZeroesExactlyALongRange) {
  for (size_t length : {511, 512, 513, 4096 + 3}) {
    std::vector<uint8_t> buffer(length + 16, 0xAA);
    // Starting at 7 leaves seven bytes before the range and nine after it that must keep 0xAA.
    EXPECT_EQ(MemZero(&buffer[7], length), &buffer[7]);
    for (size_t i = 0; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], i >= 7 && i < 7 + length ? 0 : 0xAA) << "length " << length << " at " << i;
    }
  }
}

TEST(MemZeroAndMemFill, WriteNothingForAnEmptyRange) {
  InaccessiblePage page;
  EXPECT_EQ(MemZero(page.get(), 0), page.get());
  EXPECT_EQ(MemFill(page.get(), 0, 0xFF), page.get());
}

}  // namespace
