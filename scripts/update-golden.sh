#!/usr/bin/env bash
# Writes fwsim's expected outputs anew after a deliberate change to the driver, the simulator or
# a board: the JSON report of every board in examples/, the desktop board's graph, and the
# messages for every malformed board in tests/board/malformed/. Review them with git diff.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
mkdir -p build
if ! { cmake --preset host && cmake --build --preset host -j "$(nproc)" --target fwsim; } >build/update-golden.log 2>&1; then
  cat build/update-golden.log
  exit 1
fi

fwsim=build/host/sim/fwsim
for board in examples/*.toml; do
  tests/board/golden.sh update "$fwsim" report "$(basename "$board" .toml)"
done
tests/board/golden.sh update "$fwsim" graph desktop
for board in tests/board/malformed/*.toml; do
  tests/board/golden.sh update "$fwsim" refused "$(basename "$board" .toml)"
done
git status --short tests/board
