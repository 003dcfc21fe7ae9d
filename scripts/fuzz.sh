#!/usr/bin/env bash
# Fuzzes for longer than CI does: builds the fuzz targets (host-asan tree) and runs them side by
# side, one process per target and no more at once than the machine has cores, each for SECONDS
# (15 minutes by default). Each target grows its corpus in build/fuzz-corpus/<target>, started
# from the seeds the short CI runs replay. The first input of every distinct failure (crash,
# leak, timeout, out of memory; told apart by where it failed) is stored as a regression seed in
# fuzz/regressions/<target>/ under the name libFuzzer gives it (crash-<sha1> and so on), which CI
# replays from then on; the target then fuzzes on for the time it has left. Exits 1 when a
# target failed.
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

seconds=${1:-900}
shift $(($# ? 1 : 0))
if ((seconds <= 0)); then
  echo "usage: $0 [SECONDS [TARGET...]]: SECONDS must be positive" >&2
  exit 2
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake --preset host-asan >/dev/null
cmake --build --preset host-asan -j "$(nproc)" --target fuzz_targets
built=build/host-asan/fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What failed, told apart from other failures of the target: the sanitizer's or libFuzzer's
# summary and the first frame in this tree (the fuzzer finds one fault again and again).
failure_of() {
  local frame
  frame=$(grep -E '^ +#[0-9]+ 0x[0-9a-f]+ in ' "$1" | grep -F " $PWD/" | head -n 1 |
    sed -E "s|.* in (.*) $PWD/(.*)|\1 \2|")
  echo "$(grep -m 1 '^SUMMARY: ' "$1" | sed 's/^SUMMARY: //') at ${frame:-no frame of this tree}"
}

# Runs one target until its time is up, starting it again after each failing input; writes its
# line of the summary to $work/<target>.summary.
fuzz_target() {
  local target=$1
  local corpus=build/fuzz-corpus/$target regressions=fuzz/regressions/$target
  local artifacts=$work/$target.artifacts log=$work/$target.log
  mkdir -p "$corpus" "$artifacts"
  touch "$work/$target.failures"
  while read -r dir; do
    find "$dir" -maxdepth 1 -type f -exec cp -n -t "$corpus" {} +
  done <"$built/$target.seed-dirs"

  local deadline=$((SECONDS + seconds)) executions=0 found=0 note= status runs artifact failure seed
  while ((SECONDS < deadline)); do
    status=0
    "$built/$target" -max_total_time=$((deadline - SECONDS)) -timeout=60 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    executions=$((executions + ${runs:-0}))
    ((status)) || break
    local failing=("$artifacts"/{crash,leak,timeout,oom}-*)
    if ((${#failing[@]} == 0)); then
      cp "$log" "build/fuzz-corpus/$target.failed.log"
      note="exited with $status and no input: build/fuzz-corpus/$target.failed.log"
      break
    fi
    failure=$(failure_of "$log")
    for artifact in "${failing[@]}"; do
      seed=$regressions/$(basename "$artifact")
      if [[ -e $seed ]]; then
        note="still fails on $seed"
      elif ! grep -qxF -- "$failure" "$work/$target.failures"; then
        mkdir -p "$regressions"
        mv "$artifact" "$seed"
        echo "$failure" >>"$work/$target.failures"
        echo "$seed: $failure" >>"$work/$target.stored"
        found=$((found + 1))
      fi
      rm -f "$artifact"
    done
    # A stored input that still fails would fail every start again.
    [[ -z $note ]] || break
  done
  printf '%s\t%s\t%s\t%s\t%s\n' "$target" "$executions" "$(find "$corpus" -type f | wc -l)" "$found" "$note" \
    >"$work/$target.summary"
}

echo "fuzzing ${#targets[@]} targets for $seconds s each"
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n; done
  fuzz_target "$target" &
done
wait

summaries=("${targets[@]/#/$work/}")
summaries=("${summaries[@]/%/.summary}")
{
  printf 'target\texecutions\tcorpus\tnew failures\tnote\n'
  cat "${summaries[@]}"
} | column -t -s $'\t'
for stored in "$work"/*.stored; do cat "$stored"; done
# A target with a note stopped early: it failed without an input, or on a stored one.
if awk -F '\t' '$4 > 0 || $5 != "" {bad = 1} END {exit !bad}' "${summaries[@]}"; then
  echo "fuzz: a target failed; commit each input stored in fuzz/regressions/ with its fix"
  exit 1
fi
