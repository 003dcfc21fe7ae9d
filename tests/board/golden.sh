#!/usr/bin/env bash
# fwsim's output on the shipped boards against its checked-in expectation, or the expectation
# written anew after a deliberate change (scripts/update-golden.sh). Run from the source tree:
#
#   golden.sh check|update FWSIM report NAME   examples/NAME.toml --json, exit 0 -> golden/NAME.json
#   golden.sh check|update FWSIM graph NAME    examples/NAME.toml --dot, exit 0 -> golden/NAME.dot (and dot draws it)
#   golden.sh check|update FWSIM refused NAME  malformed/NAME.toml: exit 2, nothing on stdout, stderr -> malformed/NAME.expected
set -euo pipefail
mode=$1 fwsim=$2 kind=$3 name=$4
here=tests/board

case $kind in
  report) board=examples/$name.toml args=(--json) expected=$here/golden/$name.json want_status=0 ;;
  graph) board=examples/$name.toml args=(--dot) expected=$here/golden/$name.dot want_status=0 ;;
  refused) board=$here/malformed/$name.toml args=() expected=$here/malformed/$name.expected want_status=2 ;;
  *) echo "golden.sh: unknown kind $kind" >&2; exit 2 ;;
esac

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$fwsim" "$board" "${args[@]}" >"$out" 2>"$err" || status=$?
actual=$out
[[ $kind == refused ]] && actual=$err

if ((status != want_status)); then
  echo "fwsim $board ${args[*]}: exit status $status, expected $want_status"
  cat "$err"
  exit 1
fi
if [[ $kind == refused && -s $out ]]; then
  echo "fwsim $board: refused the board but still printed a report:"
  cat "$out"
  exit 1
fi

if [[ $mode == update ]]; then
  cp "$actual" "$expected"
  exit 0
fi
if ! diff -u "$expected" "$actual"; then
  echo "fwsim $board ${args[*]} differs from $expected (above); after a deliberate change run scripts/update-golden.sh"
  exit 1
fi
if [[ $kind == graph ]] && command -v dot >/dev/null; then
  dot -Tsvg "$actual" >/dev/null
fi
