#!/usr/bin/env bash
# Installs every Debian package the project needs to build the driver, the simulator, the tests,
# the benchmarks and the real-firmware test. Idempotent and quiet: it only calls apt when
# something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld llvm libclang-rt-14-dev  # host and image toolchains, fuzzing runtime
  libgtest-dev libgmock-dev                                # the test suites
  libbenchmark-dev                                         # scripts/bench.sh
  libssl-dev                                               # SHA-256 in the hash protocol model and flashmap
  zlib1g-dev                                               # the simulator's checksums
  clang-format clang-tidy                                  # scripts/lint.sh
  libtomlplusplus-dev libcli11-dev nlohmann-json3-dev      # fwsim and flashmap: board and layout files, options, JSON
  graphviz                                                 # checks that fwsim's board graphs draw
  python3-jsonschema                                       # checks fwsim's JSON reports against their schema
  python3                                                  # scripts/size.sh: the image's sizes, LZMA-compressed
  qemu-system-x86 u-boot-qemu mtools fdisk                 # the image on U-Boot's UEFI under QEMU
  uefitool-cli                                             # UEFIExtract reads back the driver's firmware files
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0

sudo=()
((EUID == 0)) || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
