// Compiled into every build of the driver, whatever its text length limits, and expects them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "diag/format.h"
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
  if (limit == 0) return {{2000000, true}};
  return {{limit, true}, {limit + 1ULL, false}};
}

TEST(FormatText, RefusesABufferLargerThanTheLimitOfItsWidth) {
  for (UINT32 flags : {0U, FlagWideOutput}) {
    UINT32 limit = flags == FlagWideOutput ? pcm::MaxWideLength : pcm::MaxAsciiLength;
    for (Probe probe : Probes(limit)) {
      Output output = RenderWith([](void* b, UINT64 n, UINT32 f) { return FormatToBufferFlags(b, n, f, "ok"); },
                                 probe.length, flags);
      EXPECT_EQ(output.result, probe.accepted ? 2U : 0U) << "size " << probe.length << " flags " << flags;
      EXPECT_EQ(output.touched, probe.accepted) << "size " << probe.length << " flags " << flags;
    }
  }
}

TEST(FormatText, RefusesAFormatLongerThanTheLimitOfItsWidth) {
  for (UINT32 flags : {0U, FlagWideFormat}) {
    UINT32 limit = flags == FlagWideFormat ? pcm::MaxWideLength : pcm::MaxAsciiLength;
    for (Probe probe : Probes(limit)) {
      std::string narrow(probe.length, 'x');
      std::u16string wide(probe.length, u'x');
      const void* format = flags == FlagWideFormat ? static_cast<const void*>(wide.c_str()) : narrow.c_str();
      Output output =
          RenderWith([&](void* b, UINT64 n, UINT32 f) { return FormatToBufferFlags(b, n, f, format); }, 8, flags);
      EXPECT_EQ(output.result, probe.accepted ? 7U : 0U) << "format length " << probe.length << " flags " << flags;
      EXPECT_EQ(output.touched, probe.accepted) << "format length " << probe.length << " flags " << flags;
    }
  }
}

}  // namespace
