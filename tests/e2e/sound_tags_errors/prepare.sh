# A looping music and a short blip (sox), and the ten-frame motion-JPEG clip of the graphics tests.
set -euo pipefail
sox -D -n -r 44100 -c 2 -b 16 music.wav synth 1 sine 441 vol 0.3
sox -D -n -r 22050 -c 1 -b 16 blip.wav synth 0.3 sine 1470 vol 0.3
cp "$(dirname "${BASH_SOURCE[0]}")/../../graphics/fixtures/mja_ten.mja" clip.mja
