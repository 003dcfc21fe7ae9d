// FormatToBuffer against snprintf on the texts the driver composes: the post code trace line,
// the date and time texts, a GUID and a decimal with a width. Arguments pass through
// DoNotOptimize so that neither side formats constants known at compile time.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/comparison.h"
#include "diag/format.h"

namespace bench {
namespace {

constexpr EFI_GUID kGuid = {0x8F7E1A3A, 0x9657, 0x44F0, {0xB9, 0xE6, 0x4E, 0xF7, 0x4B, 0x22, 0xD5, 0x43}};

// Times `format(buffer)` with its result kept.
template <size_t Size, typename Format>
Body Timed(Format format) {
  return [format](benchmark::State& state) {
    char buffer[Size];
    for (auto _ : state) {
      benchmark::DoNotOptimize(format(buffer));
      benchmark::ClobberMemory();
    }
  };
}

template <typename T>
T Opaque(T value) {
  benchmark::DoNotOptimize(value);
  return value;
}

}  // namespace

void RegisterFormatComparisons(std::vector<Comparison>& comparisons) {
  // The post code trace line; snprintf writes its line break as given.
  Compare(comparisons, "FormatToBuffer", "post code", Timed<200>([](char* b) {
            return pcm::FormatToBuffer(b, 200, "TraceHub : POSTCODE=<%02x>\n\r", Opaque(0x41));
          }),
          "snprintf",
          Timed<200>([](char* b) { return std::snprintf(b, 200, "TraceHub : POSTCODE=<%02x>\n\r", Opaque(0x41)); }));
  Compare(comparisons, "FormatToBuffer", "date", Timed<32>([](char* b) {
            return pcm::FormatToBuffer(b, 32, "%02d/%02d/%04d", Opaque(1), Opaque(31), Opaque(2024));
          }),
          "snprintf", Timed<32>([](char* b) {
            return std::snprintf(b, 32, "%02d/%02d/%04d", Opaque(1), Opaque(31), Opaque(2024));
          }));
  Compare(comparisons, "FormatToBuffer", "time", Timed<32>([](char* b) {
            return pcm::FormatToBuffer(b, 32, "%02d:%02d:%02d", Opaque(13), Opaque(5), Opaque(9));
          }),
          "snprintf",
          Timed<32>([](char* b) { return std::snprintf(b, 32, "%02d:%02d:%02d", Opaque(13), Opaque(5), Opaque(9)); }));
  // A GUID: one "%g" against the same text spelled out field by field.
  Compare(comparisons, "FormatToBuffer", "GUID",
          Timed<64>([](char* b) { return pcm::FormatToBuffer(b, 64, "%g", Opaque(&kGuid)); }), "snprintf",
          Timed<64>([](char* b) {
            const EFI_GUID* g = Opaque(&kGuid);
            return std::snprintf(b, 64, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g->Data1, g->Data2,
                                 g->Data3, g->Data4[0], g->Data4[1], g->Data4[2], g->Data4[3], g->Data4[4], g->Data4[5],
                                 g->Data4[6], g->Data4[7]);
          }));
  Compare(comparisons, "FormatToBuffer", "decimal %12d",
          Timed<32>([](char* b) { return pcm::FormatToBuffer(b, 32, "%12d", Opaque(-1234567)); }), "snprintf",
          Timed<32>([](char* b) { return std::snprintf(b, 32, "%12d", Opaque(-1234567)); }));
}

}  // namespace bench
