#!/usr/bin/env bash
# Prints where the bytes of PlatformConsole.efi go: by section (its PE headers) and by source
# folder (src/boot, src/console, ...: the link maps joined with the objects' symbols), each raw
# and LZMA-compressed as a firmware volume's compressed section would hold it
# (scripts/image_size.py says how). Builds the uefi preset's image first; give another UEFI
# build tree (one configured with -DPCM_SETTINGS, say) to read its image instead.
# usage: scripts/size.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

build=${1:-build/uefi}
if [[ $# -eq 0 ]]; then
  cmake --preset uefi >/dev/null
  cmake --build --preset uefi -j 8 --target platform_console_image >/dev/null
fi
python3 scripts/image_size.py "$build"
