// Compiled into every build of the driver, whatever its text length limits, and expects them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "diag/format.h"
#include "platform/status.h"
#include "tests/diag/format_output.h"

namespace {

using format_test::Output;
using format_test::RenderWith;
using pcm::FlagWideFormat;
using pcm::FlagWideOutput;
using pcm::FormatToBufferFlags;

struct Probe {
  UINT64 length;
  bool accepted;
};

// Lengths just inside and just outside a limit; with no limit, one well beyond the default.
std::vector<Probe> Probes(UINT32 limit) {
  // A limit of zero means there is none, so there is no outside length to probe.
  if (limit == 0) return {{2000000, true}};
  // The limit itself is still accepted. Adding 1ULL makes the sum 64 bits wide, so even the
  // largest 32-bit limit does not wrap to zero.
  return {{limit, true}, {limit + 1ULL, false}};
}

TEST(FormatText, RefusesABufferLargerThanTheLimitOfItsWidth) {
  for (UINT32 flags : {0U, FlagWideOutput}) {
    // The format is the narrow "ok" in both rounds, so the width of the output alone selects the
    // limit.
    UINT32 limit = flags == FlagWideOutput ? pcm::MaxWideLength : pcm::MaxAsciiLength;
    for (Probe probe : Probes(limit)) {
      Output output = RenderWith([](void* b, UINT64 n, UINT32 f) { return FormatToBufferFlags(b, n, f, "ok"); },
                                 probe.length, flags);
      // The result counts the two characters of "ok" without the terminator. A refusal returns 0
      // and must leave the buffer untouched.
      EXPECT_EQ(output.result, probe.accepted ? 2U : 0U) << "size " << probe.length << " flags " << flags;
      EXPECT_EQ(output.touched, probe.accepted) << "size " << probe.length << " flags " << flags;
    }
  }
}

TEST(FormatText, RefusesAFormatLongerThanTheLimitOfItsWidth) {
  for (UINT32 flags : {0U, FlagWideFormat}) {
    // Here the output stays narrow and the width of the format selects the limit.
    UINT32 limit = flags == FlagWideFormat ? pcm::MaxWideLength : pcm::MaxAsciiLength;
    for (Probe probe : Probes(limit)) {
      std::string narrow(probe.length, 'x');
      std::u16string wide(probe.length, u'x');
      const void* format = flags == FlagWideFormat ? static_cast<const void*>(wide.c_str()) : narrow.c_str();
      Output output =
          RenderWith([&](void* b, UINT64 n, UINT32 f) { return FormatToBufferFlags(b, n, f, format); }, 8, flags);
      // An accepted format is cut to the buffer of 8, which leaves 7 characters beside the
      // terminator.
      EXPECT_EQ(output.result, probe.accepted ? 7U : 0U) << "format length " << probe.length << " flags " << flags;
      EXPECT_EQ(output.touched, probe.accepted) << "format length " << probe.length << " flags " << flags;
    }
  }
}

// Without a limit any size is taken, up to the largest: the output still ends where the format
// does, however far the buffer's end would lie. The buffer holds what the format writes and
// guard bytes after it; a size beyond its limit is refused.
TEST(FormatText, ASizeNear2To64IsTakenWhereThereIsNoLimit) {
  constexpr UINT64 kSizes[] = {~0ULL, ~0ULL - 4096, (1ULL << 63) + 1, 1ULL << 63};
  for (UINT32 flags : {0U, FlagWideOutput}) {
    const bool unlimited = (flags == FlagWideOutput ? pcm::MaxWideLength : pcm::MaxAsciiLength) == 0;
    const size_t width = flags == FlagWideOutput ? 2 : 1;
    for (UINT64 size : kSizes) {
      SCOPED_TRACE(testing::Message() << "size " << size << " flags " << flags);
      std::vector<uint8_t> bytes(64, format_test::kUntouched);
      UINT64 result = FormatToBufferFlags(bytes.data(), size, flags, "ok %d", 7);
      const size_t written = unlimited ? 5 : 0;  // "ok 7" and its terminator
      EXPECT_EQ(result, unlimited ? 4U : 0U);
      std::u16string text;
      for (size_t i = 0; i < written; ++i)
        text.push_back(width == 1 ? bytes[i] : static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
      EXPECT_EQ(text, unlimited ? std::u16string(u"ok 7", 5) : u"");
      for (size_t i = written * width; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], format_test::kUntouched) << "written at byte " << i;
    }
  }
}

// The formatter renders these with templates of its own, which no limit refuses.
TEST(FormatText, RendersGuidsTimesAndStatusesWhateverTheLimits) {
  constexpr EFI_GUID kGuid = {0x8F7E1A3A, 0x9657, 0x44F0, {0xB9, 0xE6, 0x4E, 0xF7, 0x4B, 0x22, 0xD5, 0x43}};
  constexpr EFI_TIME kTime = {2024, 1, 31, 13, 5, 59, 0, 0, 0, 0, 0};
  auto render = [](const char* format, auto argument) {
    // A size of 16 leaves 15 characters, so the GUID and the time are cut there, while the eight
    // digits of the status fit whole; 34 is 0x22.
    return RenderWith([&](void* b, UINT64 n, UINT32 f) { return FormatToBufferFlags(b, n, f, format, argument); }, 16,
                      0)
        .text;
  };
  EXPECT_EQ(render("%g", &kGuid), u"8F7E1A3A-9657-4");
  EXPECT_EQ(render("%t", &kTime), u"01/31/2024  13:");
  EXPECT_EQ(render("%r", EfiError(34)), u"00000022");
}

}  // namespace
