# Checks shared by the full-window video cases, sourced by their check.sh in the work folder:
# the screenshots against ffmpeg's own frames of game/clip.mp4, and the mixed sound of the run
# measured with Debian's python3 (wave and array only). Each prints what differs and fails.

# The 16:9 clip fills the width of the 640x480 window: 640x360 at y=60, bars above and below.
bars_black() {  # shot
  local top bottom
  top=$(convert "$1" -crop 640x60+0+0 +repage -format '%[fx:maxima]' info:)
  bottom=$(convert "$1" -crop 640x60+0+420 +repage -format '%[fx:maxima]' info:)
  if [ "$top" != "0" ] || [ "$bottom" != "0" ]; then
    echo "$1: the bars are not black (brightest channel: top $top, bottom $bottom)"
    return 1
  fi
}

# The picture against the clip's frame scaled by ffmpeg. The frame shown may be the one before
# the frame due (the pictures follow the sound that has been heard): neighbouring frames score
# about 35 dB and a wrong one about 21 dB, so the floor holds the picture, its colours and place.
centre_like() {  # shot video-frame
  local psnr
  ffmpeg -v error -y -i game/clip.mp4 -vf "select=eq(n\,$2),scale=640:360" -frames:v 1 "ref$2.png"
  convert "$1" -crop 640x360+0+60 +repage "centre-$1"
  psnr=$(compare -metric PSNR "ref$2.png" "centre-$1" null: 2>&1 || true)
  if ! awk -v p="$psnr" 'BEGIN { exit !(p + 0 > 30) }'; then
    echo "$1 against video frame $2: PSNR $psnr, not above 30 dB"
    return 1
  fi
}

# The clip's 440 Hz tone (1/8 of full scale) at full s.videovol in both channels at each of the
# given times, and not one sample of sound from silent_ms to the end of the run.
tone_then_silence() {  # wav silent_ms time_ms...
  /usr/bin/python3 - "$@" <<'PY'
import array, math, sys, wave

RATE, N = 44100, 4410
with wave.open(sys.argv[1], "rb") as w:
    assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, RATE)
    samples = array.array("h", w.readframes(w.getnframes()))
if sys.byteorder == "big":
    samples.byteswap()
silent_ms, times = int(sys.argv[2]), [int(t) for t in sys.argv[3:]]
failures = []

def amp(ch, start):
    k = 2 * math.cos(2 * math.pi * 440 / RATE)
    s1 = s2 = 0.0
    for x in ch[start:start + N]:
        s1, s2 = x + k * s1 - s2, s1
    return 2 * math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / N

full = 32768 / 8
for name, ch in (("left", samples[0::2]), ("right", samples[1::2])):
    for t in times:
        level = 20 * math.log10(max(amp(ch, t * RATE // 1000), 1) / full)
        if abs(level) > 0.5:
            failures.append("%s channel at %d ms: the tone at %.2f dB, expected 0 ± 0.5" % (name, t, level))
    tail = ch[silent_ms * RATE // 1000:]
    if not tail or max(abs(x) for x in tail) > 0:
        failures.append("%s channel: not silent from %d ms on" % (name, silent_ms))
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
PY
}
