#!/usr/bin/env bash
# Checks that an EFI image is what a platform integrator can put into a firmware volume:
# PE32+, AMD64, the expected subsystem and entry symbol, base relocations, no imports, no
# initialiser sections (nothing would run them), NX-compatible, and no larger than MAX_BYTES
# when that is given. Prints the image's size, and its margin under MAX_BYTES.
# usage: check_image.sh LLVM_READOBJ IMAGE SUBSYSTEM_CODE ENTRY_SYMBOL [LLD_MAP [MAX_BYTES]]
set -euo pipefail
readobj=$1 image=$2 subsystem=$3 entry=$4 map=${5:-${2%.efi}.map} max_bytes=${6:-}

headers=$("$readobj" --file-headers --sections --coff-imports "$image")
failures=()
expect() {  # description, extended regex the headers must match
  grep -Eq "$2" <<<"$headers" || failures+=("$1")
}
expect "PE32+ (optional header magic 0x20B)" 'Magic: 0x20B'
expect "machine AMD64" 'Machine: IMAGE_FILE_MACHINE_AMD64'
expect "subsystem $subsystem" "Subsystem: .*\\($subsystem\\)"
expect "NX-compatible" 'IMAGE_DLL_CHARACTERISTICS_NX_COMPAT'
expect "dynamic base" 'IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE'
grep -Eq 'BaseRelocationTableSize: 0x0$' <<<"$headers" && failures+=("base relocations present")
grep -Eq 'Name: \.reloc ' <<<"$headers" || failures+=(".reloc section present")
grep -Eq 'ImportTableRVA: 0x0$' <<<"$headers" || failures+=("no import table")
grep -Eq '^Import \{' <<<"$headers" && failures+=("no imported DLL")
grep -Eq 'Name: \.(CRT|ctors|init_array|tls)' <<<"$headers" && failures+=("no initialiser sections")

entry_rva=$(sed -nE 's/^ +AddressOfEntryPoint: 0x([0-9A-Fa-f]+)$/\1/p' <<<"$headers")
symbol_rva=$(awk -v sym="$entry" '$NF == sym && NF == 4 { print $1; exit }' "$map")
if [[ -z "$symbol_rva" || $((16#$entry_rva)) -ne $((16#$symbol_rva)) ]]; then
  failures+=("entry point is $entry (entry 0x$entry_rva, symbol 0x${symbol_rva:-missing})")
fi

size=$(stat -c %s "$image")
if [[ -n "$max_bytes" ]] && ((size > max_bytes)); then
  failures+=("at most $max_bytes bytes (the image has $size)")
fi
if ((${#failures[@]})); then
  printf 'image check FAILED for %s:\n' "$image"
  printf '  not met: %s\n' "${failures[@]}"
  exit 1
fi
limit=""
[[ -z "$max_bytes" ]] || limit=" (limit $max_bytes, $((max_bytes - size)) bytes left)"
echo "image ok: $(basename "$image"), $size bytes$limit, PE32+ AMD64 subsystem $subsystem, entry $entry, relocations, no imports, NX"
