#!/usr/bin/env bash
# Lints the code: clang-format over every C++ file, clang-tidy (.clang-tidy) over the driver,
# the simulator and the tools, with the compile database of the clang tree (host-asan).
# Prints each finding; exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

database=build/host-asan
if [[ ! -f $database/compile_commands.json ]]; then
  cmake --preset host-asan >/dev/null
fi

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "lint: clang-format would change the files above (run clang-format -i on them)"
  status=1
fi

mapfile -t checked < <(git ls-files 'src/*.cpp' 'sim/*.cpp' 'tools/*.cpp')
findings=$(printf '%s\n' "${checked[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$database" --quiet 2>/dev/null | grep -E '(warning|error):' | sort -u || true)
if [[ -n $findings ]]; then
  printf '%s\n' "$findings"
  echo "lint: clang-tidy found $(wc -l <<<"$findings") problems"
  status=1
fi
((status)) || echo "lint: clean"
exit $status
