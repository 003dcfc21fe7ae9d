// Runs every comparison and ends with a table: for each, the time per call of the driver's
// operation and of the C library's, and their ratio as speed (C library time / ours; above 1,
// ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/comparison.h"

namespace bench {

void Compare(std::vector<Comparison>& comparisons, const std::string& operation, const std::string& subject, Body ours,
             const std::string& library_function, Body theirs) {
  Comparison comparison{operation + " " + subject, operation + "/" + subject, library_function + "/" + subject};
  benchmark::RegisterBenchmark(comparison.ours.c_str(), ours);
  benchmark::RegisterBenchmark(comparison.theirs.c_str(), theirs);
  comparisons.push_back(comparison);
}

namespace {

// The console report as usual, plus the time of every benchmark: the median when runs are
// repeated, else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(const std::vector<Comparison>& comparisons) : comparisons_(comparisons) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      bool repeated = run.repetitions > 1;
      bool wanted = repeated ? run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                             : run.run_type == Run::RT_Iteration;
      if (wanted && !run.error_occurred) nanoseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-36s %12s %14s %8s\n", "operation", "ours (ns)", "C library (ns)", "speed");
    for (const Comparison& c : comparisons_) {
      auto ours = nanoseconds_.find(c.ours);
      auto theirs = nanoseconds_.find(c.theirs);
      if (ours == nanoseconds_.end() || theirs == nanoseconds_.end()) continue;  // filtered out
      std::printf("%-36s %12.2f %14.2f %8.2f\n", c.operation.c_str(), ours->second, theirs->second,
                  theirs->second / ours->second);
    }
  }

 private:
  const std::vector<Comparison>& comparisons_;
  std::map<std::string, double> nanoseconds_;
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  std::vector<bench::Comparison> comparisons;
  bench::RegisterFormatComparisons(comparisons);
  bench::RegisterMemoryComparisons(comparisons);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter(comparisons);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
