#!/usr/bin/env bash
# Builds PlatformConsole.efi once for each settings file given, each in a tree of its own made as
# an integrator makes it (cmake --preset uefi -DPCM_SETTINGS=file), and prints each image's size
# against the limit its settings give: every documented setting builds within it.
# usage: build_images.sh SOURCE_DIR OUT_DIR SETTINGS_FILE...
set -euo pipefail
source_dir=$1 out_dir=$2
shift 2
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
mkdir -p "$out_dir"

rows=() failed=0
for settings in "$@"; do
  name=$(basename "$settings" .cmake)
  tree=$out_dir/$name
  # The image is linked anew each run, so that its size is printed each run.
  rm -f "$tree/PlatformConsole.efi"
  if (cd "$source_dir" && cmake --preset uefi -B "$tree" -DPCM_SETTINGS="$settings" &&
    cmake --build "$tree" -j "$jobs" --target platform_console_image) >"$tree.log" 2>&1 &&
    line=$(grep -m1 '^image ok: PlatformConsole.efi, ' "$tree.log"); then
    line=${line#image ok: PlatformConsole.efi, }
    rows+=("$(printf '%-22s %s' "$name" "${line%%), *})")")
  else
    failed=$((failed + 1))
    echo "$name: the image does not build ($tree.log):"
    tail -n 20 "$tree.log"
  fi
done
printf '%s\n' "${rows[@]}"
echo "$((${#rows[@]})) settings files built, $failed failed"
((failed == 0))
