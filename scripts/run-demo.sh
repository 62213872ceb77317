#!/usr/bin/env bash
# Plays a game: in a window when a display is available, otherwise headless for 300 frames,
# writing screenshots of a few frames and the game's sound to build/shots/.
set -euo pipefail
engine=${1:?usage: run-demo.sh ENGINE GAME_FOLDER}
game=${2:?usage: run-demo.sh ENGINE GAME_FOLDER}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$engine" -game "$game"
fi
shots=build/shots
mkdir -p "$shots"
echo "No display: playing $game headless for 300 frames."
"$engine" -game "$game" -headless -fixedstep -frames 300 \
  -shots "30:$shots/demo-30.png,150:$shots/demo-150.png,300:$shots/demo-300.png" -audio "$shots/demo.wav"
echo "Done. Screenshots of frames 30, 150 and 300:"
for frame in 30 150 300; do echo "  $(realpath "$shots/demo-$frame.png")"; done
echo "and its sound: $(realpath "$shots/demo.wav")"
