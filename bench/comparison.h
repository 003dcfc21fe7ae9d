// Benchmarks in pairs: the driver's operation and the C library's on the same work, so that one
// run gives the ratio of the two.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Comparison {
  std::string operation;  // the driver's operation and what it works on
  std::string ours;       // benchmark names
  std::string theirs;
};

using Body = std::function<void(benchmark::State&)>;

// Registers `ours` and `theirs` as one comparison.
void Compare(std::vector<Comparison>& comparisons, const std::string& operation, const std::string& subject, Body ours,
             const std::string& library_function, Body theirs);

void RegisterFormatComparisons(std::vector<Comparison>& comparisons);
void RegisterMemoryComparisons(std::vector<Comparison>& comparisons);

}  // namespace bench
