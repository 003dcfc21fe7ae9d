#!/usr/bin/env bash
# Builds the benchmarks (an optimised host tree in build/bench, with the image's compiler) and
# runs them: the text formatter against snprintf, the memory primitives against memcpy, memset
# and memcmp. Ends with a table of the median time per call of each side and their ratio as
# speed (C library time / ours: above 1, ours is faster). Arguments go to the benchmark program
# (for example --benchmark_filter=Mem).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(($(nproc) < 8 ? $(nproc) : 8))"
exec build/bench/bench/pcm_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 "$@"
