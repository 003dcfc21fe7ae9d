#!/usr/bin/env bash
# Builds QEMU's system flash for the second real-firmware boot: the platform's flash contents,
# laid out by flashmap from platform/flash-layout.toml and checked by it, below U-Boot's ROM.
#
# usage: system_flash.sh FLASHMAP UBOOT_ROM OUT_DIR
#
# Writes OUT_DIR/system-flash.img, 2 MiB, for -drive if=pflash.
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 FLASHMAP UBOOT_ROM OUT_DIR" >&2
  exit 2
fi
flashmap=$1 rom=$2 out=$3
readonly rom_bytes=$((1024 * 1024))
[[ -x $flashmap ]] || { echo "system flash: missing $flashmap" >&2; exit 2; }
(($(stat -c %s "$rom") == rom_bytes)) || { echo "system flash: $rom is not 1 MiB" >&2; exit 2; }
mkdir -p "$out"
cp "$(dirname "$0")/platform/flash-layout.toml" "$out/flash-layout.toml"

# The firmware information region: the build date and time in BCD, and the three
# identification texts the driver shows as its strings 21 to 23.
info=$out/firmware-info.bin
rm -f "$info"
truncate -s 512 "$info"
put() { printf '%b' "$2" | dd of="$info" bs=1 seek="$1" conv=notrunc status=none; }
put 6 '\x24\x05\x17'
put 10 '\x09\x05\x07'
put 14 'TRV-Q35 1.04.2'
put 39 'QEMU q35 system flash'
put 65 'U-Boot platform, board 3'

"$flashmap" build "$out/flash-layout.toml" -o "$out/platform-flash.bin"
"$flashmap" verify "$out/platform-flash.bin" --base 0xFFE00000 >/dev/null
cat "$out/platform-flash.bin" "$rom" >"$out/system-flash.img"
