#!/usr/bin/env bash
# Keeps docs/SECURITY.md true to the tree: every test it names in backticks as `Suite.Name` must
# be defined under tests/, every fuzz target it names (`*_fuzz`) must be one fuzz/ builds, and
# every target fuzz/ builds must be named, so that neither side can change unnoticed.
# Usage: check_security_doc.sh SOURCE_DIR [DOC]   (DOC defaults to SOURCE_DIR/docs/SECURITY.md)
set -euo pipefail
root=$1
doc=${2:-$root/docs/SECURITY.md}

mapfile -t tests < <(grep -oE '`[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9]*`' "$doc" | tr -d '`' | sort -u)
mapfile -t targets < <(grep -oE '`[a-z0-9_]+_fuzz`' "$doc" | tr -d '`' | sort -u)
if ((${#tests[@]} == 0 || ${#targets[@]} == 0)); then
  echo "$doc names no tests or no fuzz targets: has the way it writes them changed?"
  exit 1
fi

status=0
# Test macros with their arguments on one line, as clang-format leaves them or joins them here.
definitions=$(find "$root/tests" -name '*.cpp' -exec cat {} + | tr '\n' ' ' |
  grep -oE '\b(TEST|TEST_F|TEST_P)\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+ *\)' | tr -d ' ' || true)
for name in "${tests[@]}"; do
  if ! grep -qxE "(TEST|TEST_F|TEST_P)\(${name%%.*},${name#*.}\)" <<<"$definitions"; then
    echo "$doc names $name, which no test under tests/ defines"
    status=1
  fi
done

# fuzz/CMakeLists.txt builds one target from each fuzz/*_fuzz.cpp.
for target in "${targets[@]}"; do
  if [[ ! -f $root/fuzz/$target.cpp ]]; then
    echo "$doc names the fuzz target $target, which fuzz/ does not build"
    status=1
  fi
done
for source in "$root"/fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  if ! printf '%s\n' "${targets[@]}" | grep -qx "$target"; then
    echo "$doc does not name the fuzz target $target"
    status=1
  fi
done

((status)) || echo "$doc: ${#tests[@]} tests and ${#targets[@]} fuzz targets, all in the tree"
exit $status
