# Frame 16 runs at 250 ms, where clip frame 7 is due. The click in frame 21 (333 ms) stops the
# video in that frame: from the sound that frame mixes on (333 ms), the run is silent and black.
set -euo pipefail
source "$(dirname "$0")/../video_checks.sh"
status=0
bars_black s16.png || status=1
centre_like s16.png 7 || status=1
max=$(convert s23.png -format '%[fx:maxima]' info:)
if [ "$max" != "0" ]; then echo "s23.png: the window is not black after the cut (brightest $max)"; status=1; fi
tone_then_silence out.wav 333 50 200 || status=1
exit $status
