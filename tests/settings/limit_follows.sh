#!/usr/bin/env bash
# The image's size limit in one tree configured again and again: the settings file's while it
# gives one, 28 KiB again once no file does, and -DPCM_IMAGE_MAX_BYTES's from then on, whatever
# the file says.
# usage: limit_follows.sh SOURCE_DIR TREE RAISING_SETTINGS_FILE
set -euo pipefail
source_dir=$1 tree=$2 settings=$3
rm -rf "$tree"
raised=$(sed -nE 's/^set\(PCM_IMAGE_MAX_BYTES ([0-9]+)\).*/\1/p' "$settings")
failures=()
configure_expecting() {  # expected limit, cmake arguments...
  local expected=$1
  shift
  (cd "$source_dir" && cmake --preset uefi -B "$tree" "$@") >"$tree.log" 2>&1
  local limit
  limit=$(sed -nE 's/^PCM_IMAGE_MAX_BYTES:[A-Z]+=(.*)$/\1/p' "$tree/CMakeCache.txt")
  echo "$* -> limit $limit"
  [[ $limit == "$expected" ]] || failures+=("$*: limit $limit, not $expected")
}
configure_expecting "$raised" -DPCM_SETTINGS="$settings"
configure_expecting 28672 -DPCM_SETTINGS=
configure_expecting 40000 -DPCM_IMAGE_MAX_BYTES=40000
configure_expecting 40000 -DPCM_SETTINGS="$settings"
if ((${#failures[@]})); then
  printf 'not met: %s\n' "${failures[@]}"
  exit 1
fi
