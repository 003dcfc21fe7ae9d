#!/usr/bin/env bash
# Builds every fuzz target the way continuous fuzzing services (OSS-Fuzz, ClusterFuzzLite) build
# them: with the service's $CC, $CXX, $CFLAGS and $CXXFLAGS (its sanitizers and coverage) and its
# engine, $LIB_FUZZING_ENGINE, in $WORK. Each target goes to $OUT with its seed corpus beside it
# as <target>_seed_corpus.zip. The service runs the targets where neither the source tree nor
# the build's libraries are, so the shared libraries they need beyond the C and C++ runtimes go
# with them into $OUT/lib.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
: "${CC:?}" "${CXX:?}" "${CFLAGS=}" "${CXXFLAGS:?}" "${LIB_FUZZING_ENGINE:?}" "${OUT:?}" "${WORK:?}"

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
build=$WORK/platform-console
# No build type: the service's flags are the only optimisation and sanitizer flags.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DCMAKE_BUILD_RPATH='$ORIGIN/lib' -DPCM_FUZZING_ENGINE="$LIB_FUZZING_ENGINE" >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

mkdir -p "$OUT/lib"
for source in "$root"/fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  cp "$build/fuzz/$target" "$OUT/"
  ldd "$build/fuzz/$target" | awk '$3 ~ /^\// {print $3}' |
    grep -vE '/(libc|libm|libstdc\+\+|libgcc_s|libpthread|libdl|librt|ld-linux[^/]*)\.so' |
    xargs -r cp -L -t "$OUT/lib/"

  # One flat archive of every seed the target starts from, each named by its contents so that
  # seeds of the same name from different places both stay.
  seeds=$(mktemp -d)
  while read -r dir; do
    find "$dir" -maxdepth 1 -type f -exec sh -c 'for f; do cp "$f" "$0/$(sha1sum "$f" | cut -c1-40)"; done' "$seeds" {} +
  done <"$build/fuzz/$target.seed-dirs"
  rm -f "$OUT/${target}_seed_corpus.zip"
  if [[ -n $(ls -A "$seeds") ]]; then
    (cd "$seeds" && cmake -E tar cf "$OUT/${target}_seed_corpus.zip" --format=zip -- *)
  fi
  rm -rf "$seeds"
done
