#!/usr/bin/env bash
# Runs build.sh as a fuzzing service does (its compilers, its AddressSanitizer and coverage
# flags, libFuzzer as the engine, a fresh $OUT) and checks what it left: every fuzz target, the
# libraries it took along found beside it, its seed corpus holding every seed the target starts
# from, and the target running on that corpus for two seconds without a failure. $WORK stays in
# build/fuzz-service, so that a later run builds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags="-O1 -fno-omit-frame-pointer -gline-tables-only -fsanitize=address -fsanitize-address-use-after-scope -fsanitize=fuzzer-no-link"
CC=clang CXX=clang++ CFLAGS=$flags CXXFLAGS=$flags LIB_FUZZING_ENGINE=-fsanitize=fuzzer \
  SRC=$(dirname "$PWD") WORK=$PWD/build/fuzz-service OUT=$out/out .clusterfuzzlite/build.sh >/dev/null

status=0
fail() {
  echo "fuzzing service build: $*"
  status=1
}
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  binary=$out/out/$target
  if [[ ! -x $binary ]]; then
    fail "$target is not in \$OUT"
    continue
  fi
  for library in "$out"/out/lib/*; do
    name=$(basename "$library")
    if ldd "$binary" | grep -F "$name =>" | grep -vqF "$out/out/lib/$name"; then
      fail "$target takes $name from elsewhere than \$OUT/lib"
    fi
  done

  corpus=$out/$target
  mkdir "$corpus"
  if [[ -f $out/out/${target}_seed_corpus.zip ]]; then
    (cd "$corpus" && cmake -E tar xf "$out/out/${target}_seed_corpus.zip")
  fi
  seeds=$(while read -r dir; do find "$dir" -maxdepth 1 -type f -exec sha1sum {} +; done \
    <"build/fuzz-service/platform-console/fuzz/$target.seed-dirs" | cut -c1-40 | sort -u | wc -l)
  zipped=$(find "$corpus" -type f | wc -l)
  ((seeds == zipped)) || fail "${target}_seed_corpus.zip holds $zipped seeds of $seeds"

  if ! "$binary" -max_total_time=2 -artifact_prefix="$out/" "$corpus" >"$out/$target.log" 2>&1; then
    tail -n 30 "$out/$target.log"
    fail "$target failed on its seed corpus"
  fi
done
((status)) || echo "fuzzing service build: every target in \$OUT, with its seeds, runs"
exit $status
