# Frame 31 runs at 500 ms, where clip frame 15 is due; frame 60 at 983 ms shows its last (29).
# The clip ends at 1000 ms: its sound (and the resampler's tail) is over by 1010 ms.
set -euo pipefail
source "$(dirname "$0")/../video_checks.sh"
status=0
bars_black s31.png || status=1
bars_black s60.png || status=1
centre_like s31.png 15 || status=1
centre_like s60.png 29 || status=1
tone_then_silence out.wav 1010 100 400 800 || status=1
exit $status
