#!/usr/bin/env bash
# Runs the probe and the driver on U-Boot's UEFI implementation under QEMU and reports the
# probe's verdict.
#
# usage: run.sh PROBE_EFI DRIVER_EFI WORK_DIR [FLASHMAP]
#
# Without FLASHMAP, U-Boot runs from its ROM as QEMU's BIOS. With FLASHMAP (the flashmap tool),
# the boot of the platform probe: U-Boot runs from QEMU's system flash, a parallel flash with
# the Intel command set whose lower half holds the platform's flash map and regions
# (system_flash.sh), with identification bytes id0 and id1; an isa-debugcon at port 0x80 keeps
# the post codes that reach it. Afterwards the script reports, from QEMU's side, what reached
# the debug port and what the flash model was told, and fails when the flash's contents changed
# or anything was written behind the absent SPI controller's BAR.
#
# The disk is a GPT image with one EFI system partition, built without root or loop devices:
# the probe is its removable-media boot file EFI/BOOT/BOOTX64.EFI and the driver sits at
# EFI/PCM/PlatformConsole.efi. U-Boot's distro boot scans usb0, scsi0, virtio0, ide0 in that
# order; QEMU's q35 machine has an AHCI controller on board, which U-Boot reaches as scsi0,
# so the disk is attached there. U-Boot lays the PCI Express configuration window of q35 at
# 0xE0000000, where the driver looks for it.
#
# The probe ends QEMU through isa-debug-exit: exit status 33 when all its checks passed, 35
# when one failed. Anything else (a reset, a hang cut off by the time limit) is a failure too.
#
# Environment: PCM_QEMU (qemu-system-x86_64), PCM_UBOOT_ROM (U-Boot for QEMU x86-64),
# PCM_QEMU_TIME_LIMIT (seconds, default 120), PCM_FLASH_ID0 and PCM_FLASH_ID1 (the system
# flash's identification bytes, default 0x89 and 0x18, as the platform probe expects them).
set -euo pipefail

if (($# != 3 && $# != 4)); then
  echo "usage: $0 PROBE_EFI DRIVER_EFI WORK_DIR [FLASHMAP]" >&2
  exit 2
fi
probe=$1 driver=$2 work=$3 flashmap=${4:-}
qemu=${PCM_QEMU:-qemu-system-x86_64}
rom=${PCM_UBOOT_ROM:-/usr/lib/u-boot/qemu-x86_64/u-boot.rom}
time_limit=${PCM_QEMU_TIME_LIMIT:-120}
readonly passed_exit=33 failed_exit=35 timeout_exit=124

for file in "$probe" "$driver" "$rom"; do
  [[ -f $file ]] || { echo "firmware test: missing $file" >&2; exit 2; }
done
command -v "$qemu" >/dev/null || { echo "firmware test: missing $qemu" >&2; exit 2; }
mkdir -p "$work"
disk=$work/disk.img log=$work/serial.log
rm -f "$disk" "$log"

readonly partition_start_sector=2048
truncate -s 64M "$disk"
sfdisk --quiet "$disk" <<EOF
label: gpt
start=$partition_start_sector, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name="EFI system partition"
EOF
fat="$disk@@$((partition_start_sector * 512))"
mformat -i "$fat" -F -v PCMTEST ::
mmd -i "$fat" ::/EFI ::/EFI/BOOT ::/EFI/PCM
mcopy -i "$fat" "$probe" ::/EFI/BOOT/BOOTX64.EFI
mcopy -i "$fat" "$driver" ::/EFI/PCM/PlatformConsole.efi

firmware=(-bios "$rom")
if [[ -n $flashmap ]]; then
  flash=$work/flash qemu_log=$work/qemu.log debug_port=$work/debug-port.bin
  rm -f "$qemu_log" "$debug_port"
  "$(dirname "$0")/system_flash.sh" "$flashmap" "$rom" "$flash"
  cp "$flash/system-flash.img" "$flash/system-flash.before"
  firmware=(
    -drive "if=pflash,format=raw,file=$flash/system-flash.img"
    -global "driver=cfi.pflash01,property=id0,value=${PCM_FLASH_ID0:-0x89}"
    -global "driver=cfi.pflash01,property=id1,value=${PCM_FLASH_ID1:-0x18}"
    -chardev "file,id=postcodes,path=$debug_port" -device "isa-debugcon,iobase=0x80,chardev=postcodes"
    -d "guest_errors,trace:pflash_io_write,trace:pflash_manufacturer_id,trace:pflash_device_id" -D "$qemu_log"
  )
fi

# The platform boot from QEMU's side: what reached the debug port, what the flash model was
# told, and whether the flash kept its contents. The driver writes its post codes as 16-bit
# words, which QEMU's debug port device refuses (it takes bytes only); they show as invalid
# writes in QEMU's guest error log. Prints a PASS or FAIL line per check; fails if one failed.
readonly bar_page_offset=0x1FF000 platform_half_bytes=0x100000
check_platform_models() {
  local bytes refused line offset value commands="" behind_bar="" failed=0
  bytes=$(od -An -tx1 -v "$debug_port" | tr -s ' \n' ' ')
  bytes=${bytes% }
  echo "QEMU's models: debug port 0x80 received${bytes:- nothing} (byte-wide post codes)"
  refused=$(grep -c "region 'isa-debugcon', reason: invalid size" "$qemu_log" || true)
  echo "QEMU's models: debug port 0x80 refused $refused writes wider than a byte"
  while read -r line; do
    case $line in
      pflash_io_write*)
        offset=${line#*offset:} value=${line#*value:}
        offset=${offset%% *} value=${value%% *}
        if ((offset < platform_half_bytes)); then commands+="write $value at $offset; "; fi
        if ((offset >= bar_page_offset)); then behind_bar+="$value at $offset; "; fi
        ;;
      pflash_manufacturer_id* | pflash_device_id*) commands+="ID read ${line##*: }; " ;;
    esac
  done < <(grep -E '^pflash_(io_write|manufacturer_id|device_id) ' "$qemu_log" || true)
  commands=${commands%; } behind_bar=${behind_bar%; }
  echo "QEMU's models: the flash's lower half was told: ${commands:-nothing}"
  if cmp -s "$flash/system-flash.before" "$flash/system-flash.img"; then
    echo "PASS (QEMU's models) the system flash holds the contents it booted with"
  else
    echo "FAIL (QEMU's models) the system flash holds the contents it booted with: changed"
    failed=1
  fi
  # Where an absent SPI controller's all-ones BAR points: the top page of the flash.
  if [[ -z $behind_bar ]]; then
    echo "PASS (QEMU's models) nothing written to the flash behind the absent SPI controller's BAR"
  else
    echo "FAIL (QEMU's models) nothing written to the flash behind the absent SPI controller's BAR: $behind_bar"
    failed=1
  fi
  return "$failed"
}

started=$SECONDS
status=0
timeout --kill-after=10 "$time_limit" "$qemu" \
  -machine q35 -m 512 "${firmware[@]}" \
  -nodefaults -display none -no-reboot \
  -serial "file:$log" \
  -drive "if=none,id=disk,format=raw,file=$disk" -device ide-hd,drive=disk,bus=ide.0 \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  </dev/null || status=$?
elapsed=$((SECONDS - started))

# U-Boot's console ends lines with CR LF.
summary=$(tr -d '\r' <"$log" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n 1 || true)
failures=$(tr -d '\r' <"$log" | grep -E '^FAIL ' || true)

echo "firmware test: QEMU ran ${elapsed}s and exited with status $status; serial log: $log"
if [[ -n $failures ]]; then printf '%s\n' "$failures"; fi
if [[ -n $summary ]]; then echo "$summary"; fi
models_passed=true
if [[ -n $flashmap ]]; then check_platform_models || models_passed=false; fi

if ((status == timeout_exit)); then
  echo "firmware test FAILED: no verdict within ${time_limit}s (see the serial log)" >&2
  exit 1
fi
if [[ -z $summary ]]; then
  echo "firmware test FAILED: the probe printed no summary line (see the serial log)" >&2
  tail -n 20 "$log" >&2 || true
  exit 1
fi
if ((status == passed_exit)) && [[ -z $failures ]] && $models_passed; then
  exit 0
fi
if ((status != passed_exit && status != failed_exit)); then
  echo "firmware test FAILED: QEMU exit status $status is no verdict of the probe" >&2
else
  echo "firmware test FAILED" >&2
fi
exit 1
