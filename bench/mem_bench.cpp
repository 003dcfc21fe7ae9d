// MemCopy, MemZero and MemCompare against memcpy, memset and memcmp, from 16 bytes to 64 KiB.
// The length reaches both sides at run time, so that the compiler calls the C library rather
// than expanding a copy of known size in place.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/comparison.h"
#include "lib/mem.h"

namespace bench {
namespace {

constexpr size_t kSizes[] = {16, 256, 4096, 65536};

std::string SizeText(size_t size) {
  return size >= 1024 ? std::to_string(size / 1024) + " KiB" : std::to_string(size) + " B";
}

// Times `operation(destination, source, size)` over two buffers of equal contents.
template <typename Operation>
Body Timed(size_t size, Operation operation) {
  return [size, operation](benchmark::State& state) {
    std::vector<unsigned char> destination(size, 0x5A);
    std::vector<unsigned char> source(size, 0x5A);
    size_t length = size;
    benchmark::DoNotOptimize(length);
    for (auto _ : state) {
      benchmark::DoNotOptimize(operation(destination.data(), source.data(), length));
      benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
  };
}

}  // namespace

void RegisterMemoryComparisons(std::vector<Comparison>& comparisons) {
  for (size_t size : kSizes) {
    std::string subject = SizeText(size);
    Compare(comparisons, "MemCopy", subject,
            Timed(size, [](void* d, const void* s, size_t n) { return pcm::MemCopy(d, s, n); }), "memcpy",
            Timed(size, [](void* d, const void* s, size_t n) { return std::memcpy(d, s, n); }));
    Compare(comparisons, "MemZero", subject,
            Timed(size, [](void* d, const void*, size_t n) { return pcm::MemZero(d, n); }), "memset",
            Timed(size, [](void* d, const void*, size_t n) { return std::memset(d, 0, n); }));
    // Equal buffers: the whole length is compared.
    Compare(comparisons, "MemCompare", subject,
            Timed(size, [](void* d, const void* s, size_t n) { return pcm::MemCompare(d, s, n); }), "memcmp",
            Timed(size, [](void* d, const void* s, size_t n) { return std::memcmp(d, s, n); }));
  }
}

}  // namespace bench
