# The mixed sound of the run, measured with Debian's python3 (wave and array only): each tone's
# amplitude by the Goertzel algorithm over windows of 2100 samples (whole periods of every tone).
set -euo pipefail
exec /usr/bin/python3 - out.wav <<'PY'
import array, math, sys, wave

RATE, N = 44100, 2100
FULL = 0.4 * 32767           # the music's amplitude
failures = []

with wave.open(sys.argv[1], "rb") as w:
    assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, RATE)
    samples = array.array("h", w.readframes(w.getnframes()))
if sys.byteorder == "big":
    samples.byteswap()
L, R = samples[0::2], samples[1::2]

def ms(t):
    return int(round(t * RATE / 1000))

def amp(ch, f, start):
    k = 2 * math.cos(2 * math.pi * f / RATE)
    s1 = s2 = 0.0
    for x in ch[start:start + N]:
        s1, s2 = x + k * s1 - s2, s1
    return 2 * math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / N

def onset(f, lo, hi, level):
    """The first sample of a tone that starts at full level, within about 105 samples."""
    for s in range(lo, hi, 105):
        if amp(L, f, s) >= level / 2:
            return s + N // 2
    return None

def check(ok, message):
    if not ok:
        failures.append(message)

def near(value, expected, tolerance, what):
    check(abs(value - expected) <= tolerance, "%s: %.1f, expected %.1f ± %.1f" % (what, value, expected, tolerance))

def line(f, first_ms, last_ms):
    """Least-squares line of the tone's amplitude against the window centre, in ms."""
    xs, ys = [], []
    for t in range(first_ms, last_ms, 20):
        xs.append(t + N * 500 / RATE)
        ys.append(amp(L, f, ms(t)))
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    return slope, my - slope * mx

# Fade-in over 500 ms from the first sample: a straight line from 0 to full, then full.
slope, start = line(441, 60, 420)
near(slope * 500, FULL, FULL * 0.03, "fade-in slope (amplitude per 500 ms)")
near(-start / slope, 0, 20, "fade-in start (ms)")
near(amp(L, 441, ms(600)), FULL, FULL * 0.005, "music after its fade-in")

# span pan=500: the left channel 6.02 dB below the right.
near(20 * math.log10(amp(L, 441, ms(1150)) / amp(R, 441, ms(1150))), -6.02, 0.05, "pan 500 (dB, left/right)")
# s.bgmvol=500: both channels -6.02 dB.
for name, ch in (("left", L), ("right", R)):
    near(20 * math.log10(amp(ch, 441, ms(1650)) / FULL), -6.02, 0.05, "s.bgmvol 500 (dB, %s)" % name)

# sxfade time=1000: the old music falls and the new one rises along lines that meet half way,
# each covering the whole range in 1000 ms (44100 sample frames).
down, down0 = line(441, 2150, 2850)
up, up0 = line(630, 2150, 2850)
near(-down * 1000, FULL, FULL * 0.03, "cross-fade: old music's fall per 1000 ms")
near(up * 1000, FULL, FULL * 0.03, "cross-fade: new music's rise per 1000 ms")
start, end = (FULL - down0) / down, -down0 / down
near(end - start, 1000, 20, "cross-fade length (ms)")
near((-up0 / up), start, 20, "the new music starts with the old one's fall (ms)")
check(amp(L, 441, ms(end + 40)) < FULL * 0.01, "the old music still sounds after the cross-fade")
near(amp(L, 630, ms(end + 40)), FULL, FULL * 0.01, "the new music after the cross-fade")

# s.segain.fx=0, set in the frame that starts the marker: the effect is silent within two frames
# (2 x 735 sample frames) of the marker's first sample.
fx = 0.25 * 32767
marker = 0.2 * 32767
near(amp(L, 1050, ms(3650)), fx, fx * 0.01, "the looping effect before s.segain.fx")
mark = onset(2100, ms(3700), ms(4400), marker)
check(mark is not None, "no marker after s.segain.fx")
if mark is not None:
    check(amp(L, 1050, mark + 2 * 735) < fx * 0.005, "the effect still sounds two frames after s.segain.fx=0")

# wait se=w time=0 on blip_a (200 ms) with blip_b (300 ms) beside it: the next marker starts once
# both have played, 500 ms after the blip, within the frame that ends the wait.
blip = onset(1470, ms(4200), ms(5000), marker)
mark2 = onset(2100, ms(4800), ms(5600), marker)
check(blip is not None and mark2 is not None, "no blip or no second marker")
if blip is not None and mark2 is not None:
    near((mark2 - blip) / 44.1, 500 + 17, 20, "wait se: from the blip to the marker (ms)")
    near(amp(L, 1470, blip + ms(420)), marker, marker * 0.01, "the blip's continuation")
    check(amp(L, 1470, mark2 + ms(40)) < marker * 0.01, "the blip sounds past its 500 ms")
    # sfadeout time=300 in the same frame as the marker: the music is gone after 300 ms.
    check(amp(L, 630, mark2 + ms(320)) < FULL * 0.01, "the music sounds after its fade-out")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
PY
