#!/usr/bin/env bash
# Makes the demo's video: three seconds of slowly turning colour gradients drawn by ffmpeg,
# encoded as Ogg Theora (the game loops it in a layer). Bit-exact flags and no metadata keep the
# file the same on every run.
# Run from anywhere: bash games/demo/make_video.sh (the file lands beside this script).
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -v error -y -f lavfi \
  -i "gradients=size=256x144:rate=30:speed=0.03:nb_colors=4:c0=2a1b4d:c1=ff9a5a:c2=5ab0ff:c3=ffd36b:seed=7:duration=3" \
  -pix_fmt yuv420p -c:v libtheora -q:v 8 -g 30 -fflags +bitexact -map_metadata -1 clip.ogv
