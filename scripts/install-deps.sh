#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the benchmarks need, in one apt-get call.
# Does nothing when all of them are present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev
  libogg-dev libvorbis-dev libtheora-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  liblua5.1-0-dev lua-socket lua5.1 libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
  libcairo2-dev imagemagick fonts-ipafont fonts-dejavu-core python3 python3-png python3-freetype fonttools
  pngcheck xdg-user-dirs util-linux
  sox vorbis-tools ffmpeg libtheora-bin espeak-ng
  mingw-w64-common xvfb xauth xdotool x11-utils strace openbox wmctrl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
