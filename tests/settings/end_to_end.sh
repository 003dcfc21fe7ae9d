#!/usr/bin/env bash
# One settings file, end to end: the image built from it writes its post codes to the file's
# port (and none to the default one), and fwsim built from the same file reports them there:
# the report's post codes are those the driver wrote to that port.
# usage: end_to_end.sh SOURCE_DIR OUT_DIR SETTINGS_FILE IMAGE LLVM_OBJDUMP BOARD
set -euo pipefail
source_dir=$1 out_dir=$2 settings=$3 image=$4 objdump=$5 board=$6
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
failures=()
mkdir -p "$out_dir"

port=$(sed -nE 's/^set\(PCM_POST_CODE_PORT (0x[0-9A-Fa-f]+|[0-9]+)\).*/\1/p' "$settings")
default_port=$(awk '/^name = "PostCodePort"/ { found = 1 } found && /^port = / { print $3; exit }' \
  "$source_dir/docs/shared-values.toml")
if [[ -z $port || $((port)) -eq $((default_port)) ]]; then
  echo "$settings gives no post code port other than the default $default_port"
  exit 1
fi
port_text=$(printf '0x%04X' "$port")

# A 16-bit write to a port: `outw %ax, $port` for the ports below 0x100, else the port in %dx.
writes_port() {
  grep -Eq "outw	%ax, \\\$$(($1))$" <<<"$disassembly" ||
    grep -A2 -E "movw?l?	\\\$$(($1)), %e?dx$" <<<"$disassembly" | grep -q 'outw	%ax, %dx'
}
disassembly=$("$objdump" -d --no-show-raw-insn "$image")
if writes_port "$port"; then
  echo "image $(basename "$image") from $(basename "$settings"): 16-bit post code writes to port $port_text"
else
  failures+=("the image writes no post code to port $port_text")
fi
writes_port "$default_port" && failures+=("the image still writes to the default port $default_port")

host=$out_dir/host
(cd "$source_dir" && cmake --preset host -B "$host" -DPCM_SETTINGS="$settings" &&
  cmake --build "$host" -j "$jobs" --target fwsim) >"$out_dir/host.log" 2>&1 || {
  tail -n 20 "$out_dir/host.log"
  exit 1
}
"$host/sim/fwsim" --effects "$board" >"$out_dir/report.txt" || failures+=("fwsim's run was not clean")
codes=$(sed -nE 's/^  post codes: (.*)$/\1/p' "$out_dir/report.txt")
echo "fwsim from the same file on $(basename "$board"):"
grep -E "^  post codes: |out +port $port_text " "$out_dir/report.txt" | sed 's/^ */  /'
if [[ -z $codes || $codes == none ]]; then
  failures+=("fwsim reports no post codes (${codes:-no line})")
else
  for code in $codes; do
    grep -Eq "out +port $port_text 16-bit $code$" "$out_dir/report.txt" ||
      failures+=("post code $code was not written to port $port_text")
  done
fi
if ((${#failures[@]})); then
  printf 'not met: %s\n' "${failures[@]}"
  exit 1
fi
