#include "lib/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pcm::AsciiCompareN;
using pcm::AsciiLength;
using pcm::AsciiSize;

TEST(AsciiLengthAndSize, CountTheBytesBeforeAndIncludingTheTerminator) {
  EXPECT_EQ(AsciiLength(""), 0u);
  EXPECT_EQ(AsciiSize(""), 1u);
  EXPECT_EQ(AsciiLength("$VEREX"), 6u);
  EXPECT_EQ(AsciiSize("$VEREX"), 7u);
}

struct CompareCase {
  const char* a;
  const char* b;
  UINT64 n;
  INT64 expected;
};

TEST(AsciiCompareN, GivesTheSignedDifferenceWhereTheComparisonStopped) {
  const CompareCase cases[] = {
      {"ab", "abc", 2, 0},      {"ab", "abc", 3, -'c'},     // the terminator of the shorter string is compared
      {"abc", "xyz", 0, 0},     {"\x80", "\x7F", 1, -255},  // characters are signed
      {"\x7F", "\x80", 1, 255}, {"abc", "abd", 10, -1},    {"abd", "abc", 2, 0}, {"same", "same", 100, 0},
      {"", "", 5, 0},           {"eng", "en", 3, 'g'},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(AsciiCompareN(c.a, c.b, c.n), c.expected) << '"' << c.a << "\" \"" << c.b << "\" n=" << c.n;
  }
}

// Strings in buffers of exactly their size: a read past either terminator is caught by the
// address sanitizer.
TEST(AsciiCompareN, ReadsNeitherStringPastItsTerminator) {
  auto exact = [](const std::string& text) { return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1); };
  std::vector<char> a = exact("en");
  std::vector<char> b = exact("en");
  std::vector<char> longer = exact("en-US");
  EXPECT_EQ(AsciiCompareN(a.data(), b.data(), 1000), 0);
  EXPECT_EQ(AsciiCompareN(a.data(), longer.data(), 1000), -'-');
  EXPECT_EQ(AsciiLength(a.data()), 2u);
}

}  // namespace
