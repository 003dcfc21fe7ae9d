#!/usr/bin/env bash
# Builds the host tree, the sanitizer tree and the UEFI image, lints the code and runs every
# test: the simulator and driver suites in both host trees, the image checks and the image on
# U-Boot, and the fuzz targets built as fuzzing services build them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

jobs=$(nproc)
for preset in host host-asan uefi; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
scripts/lint.sh
for preset in host host-asan uefi; do
  ctest --preset "$preset" -j "$jobs"
done
.clusterfuzzlite/check_build.sh
