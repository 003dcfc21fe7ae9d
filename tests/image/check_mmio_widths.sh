#!/usr/bin/env bash
# Checks that each memory-mapped primitive, as the image compiles it, is exactly the accesses
# of its width: a 16-bit read one 16-bit load, a 32-bit read one 32-bit load, a write one store
# of its width, a read-modify-write one 32-bit load and one 32-bit store. Reads the functions
# of MmioWidths.efi from its disassembly, bounded by the symbol addresses in its lld map.
# usage: check_mmio_widths.sh LLVM_OBJDUMP IMAGE LLD_MAP
set -euo pipefail
objdump=$1 image=$2 map=$3

readonly load16='^(movzwl|movw)[[:space:]]+-?(0x[0-9a-f]+)?\(%r[a-z0-9]+(,%r[a-z0-9]+(,[1248])?)?\),'
readonly load32='^(mov|and|or|add|cmp|test)l[[:space:]]+-?(0x[0-9a-f]+)?\(%r[a-z0-9]+(,%r[a-z0-9]+(,[1248])?)?\),[[:space:]]*%(e[a-z]+|r[0-9]+d)$'
readonly target='[[:space:]]*-?(0x[0-9a-f]+)?\(%r[a-z0-9]+(,%r[a-z0-9]+(,[1248])?)?\)$'
readonly store8='^movb[[:space:]]+(%([a-d]l|[sd]il|r[0-9]+b)|\$[-0-9a-fx]+),'$target
readonly store16='^movw[[:space:]]+(%([a-d]x|[sd]i|r[0-9]+w)|\$[-0-9a-fx]+),'$target
readonly store32='^movl[[:space:]]+(%(e[a-z]+|r[0-9]+d)|\$[-0-9a-fx]+),'$target
readonly store64='^movq[[:space:]]+(%r[a-z0-9]+|\$[-0-9a-fx]+),'$target

# function: the memory accesses it must consist of, in order.
declare -A expected=(
  [CheckMmRead16]="load16"
  [CheckMmRead32]="load32"
  [CheckMmWrite8]="store8"
  [CheckMmWrite16]="store16"
  [CheckMmWrite32]="store32"
  [CheckMmWrite64]="store64"
  [CheckMmAndOr32]="load32 store32"
  [CheckPcieRead32]="load32"
)

# The image base the disassembly shows, and each symbol's start.
base=$("$objdump" -p "$image" | sed -nE 's/^ImageBase[[:space:]]+0*([0-9a-fA-F]+)$/\1/p')
mapfile -t starts < <(awk 'NR > 1 && NF == 4 && $2 == "00000000" { print $1 }' "$map" | sort -u)

failures=()
for function in "${!expected[@]}"; do
  start=$(awk -v sym="$function" '$NF == sym && NF == 4 { print $1; exit }' "$map")
  if [[ -z $start ]]; then
    failures+=("$function is not in the image")
    continue
  fi
  stop=
  for candidate in "${starts[@]}"; do
    if ((16#$candidate > 16#$start)); then stop=$candidate; break; fi
  done
  [[ -n $stop ]] || stop=$(printf '%x' $((16#$start + 0x100)))
  accesses=()
  while IFS= read -r instruction; do
    [[ $instruction == *"("* ]] || continue
    if [[ $instruction =~ $load16 ]]; then accesses+=(load16)
    elif [[ $instruction =~ $load32 ]]; then accesses+=(load32)
    elif [[ $instruction =~ $store8 ]]; then accesses+=(store8)
    elif [[ $instruction =~ $store16 ]]; then accesses+=(store16)
    elif [[ $instruction =~ $store32 ]]; then accesses+=(store32)
    elif [[ $instruction =~ $store64 ]]; then accesses+=(store64)
    else accesses+=("other:$instruction")
    fi
  done < <("$objdump" -d --no-show-raw-insn --start-address=$((16#$base + 16#$start)) \
             --stop-address=$((16#$base + 16#$stop)) "$image" |
           sed -nE 's/^[[:space:]]*[0-9a-f]+:[[:space:]]+//p' | sed -E 's/[[:space:]]+$//')
  if [[ "${accesses[*]}" != "${expected[$function]}" ]]; then
    failures+=("$function: expected ${expected[$function]}, found ${accesses[*]:-no access}")
  fi
done

if ((${#failures[@]})); then
  printf 'memory-mapped access check FAILED for %s:\n' "$image"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "memory-mapped accesses ok: ${#expected[@]} primitives, each single accesses of its width"
