#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it only
# installs what is missing and refreshes the package lists at most once a day.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config clang llvm libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libmimalloc-dev lua5.4 liblua5.4-dev valgrind
  # window, input, sound, graphics
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth libxtst-dev
  # data formats
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libbz2-dev libzip-dev
  libjson-c-dev libutf8proc-dev libfreetype-dev libvorbis-dev libogg-dev
  # fonts for the packer
  fonts-dejavu-core fonts-noto-cjk
  # physics, networking, dialogs, video, debug overlay
  libbox2d-dev libcurl4-openssl-dev libssl-dev libgtk-3-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libimgui-dev
  # opening URLs and files in the desktop's programs (xdg-open)
  xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
stamp=/var/lib/apt/periodic/spindrel-update-stamp
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440 2>/dev/null)" ]; then
  $SUDO apt-get update -q
  $SUDO mkdir -p "$(dirname "$stamp")" && $SUDO touch "$stamp"
fi
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
