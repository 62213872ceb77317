#!/usr/bin/env bash
# Plays a game: in a window when a display is available, otherwise headless for 300 frames.
set -euo pipefail
engine=${1:?usage: run-demo.sh ENGINE GAME_FOLDER}
game=${2:?usage: run-demo.sh ENGINE GAME_FOLDER}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$engine" -game "$game"
fi
echo "No display: playing $game headless for 300 frames."
"$engine" -game "$game" -headless -fixedstep -frames 300
echo "Done."
