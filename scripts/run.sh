#!/usr/bin/env bash
# The main job: builds PlatformConsole.efi and the simulator, then runs the driver on a simulated
# board and prints what it did. Arguments go to fwsim: a board file (examples/desktop.toml when
# none is given) and its options (scripts/run.sh --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The builds run in the source tree; fwsim runs where the script was called, so that a board
# file is named as from there.
(
  cd "$root"
  scripts/bootstrap.sh
  mkdir -p build
  for preset in uefi host; do
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)"; } >"build/$preset.log" 2>&1; then
      cat "build/$preset.log"
      exit 1
    fi
  done
  grep -h '^image ok' build/uefi.log || true
)
exec "$root/build/host/sim/fwsim" "$@"
