#!/usr/bin/env bash
# The main job: builds PlatformConsole.efi and the simulator, then runs the driver on the
# default simulated board and prints what it did. Extra arguments go to fwsim.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
mkdir -p build
for preset in uefi host; do
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)"; } >"build/$preset.log" 2>&1; then
    cat "build/$preset.log"
    exit 1
  fi
done
grep -h '^image ok' build/uefi.log || true
exec build/host/sim/fwsim "$@"
