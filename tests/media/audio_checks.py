#!/usr/bin/python3
"""Checks mixed sound from outside, with Python's wave and array modules only.

1. audio_scenario's file (see audio_scenario.cpp for the timeline), made twice: identical; 132300
   frames; the BGM (left channel) fades in and out on the frame clock within a few milliseconds;
   the SE (right channel) starts at its frame's sample and is the fixture at -6.02 dB within 1 LSB.
2. The engine itself: `kavelin -headless -fixedstep -frames 61 -audio out.wav` on a silent game
   gives 44100 silent frames, identically on two runs.
Usage: audio_checks.py AUDIO_SCENARIO KAVELIN FIXTURES_DIR
"""
import array
import math
import os
import subprocess
import sys
import tempfile
import wave

RATE = 44100
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read_wave(path):
    with wave.open(path, "rb") as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, RATE), path
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples[0::2], samples[1::2]


def rms(channel, start, count):
    return math.sqrt(sum(float(s) * s for s in channel[start:start + count]) / count)


def frame_time(n):
    return n * 1000 // 60  # ms after the first frame


def scenario(program, fixtures, work):
    paths = [os.path.join(work, name) for name in ("a.wav", "b.wav")]
    for path in paths:
        result = subprocess.run([program, fixtures, path], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("audio_scenario failed: " + result.stderr)
            return
    with open(paths[0], "rb") as a, open(paths[1], "rb") as b:
        check(a.read() == b.read(), "two runs of the scenario gave different files")
    left, right = read_wave(paths[0])
    check(len(left) == 132300, "scenario length %d, expected 132300" % len(left))

    # BGM: a 440 Hz sine looping every 0.5 s; windows of ten periods measure its envelope around
    # their middle, against the same samples one second (two loops) away at full level.
    window = round(10 * RATE / 440)
    check(rms(left, round(1.5 * RATE), window) > 10000, "the BGM is too quiet at full level")

    def envelope_time(t_ms, start_ms, length_ms, rising):
        at = round(t_ms * RATE / 1000) - window // 2
        level = rms(left, at, window) / rms(left, at + (RATE if rising else -RATE), window)
        return start_ms + length_ms * (level if rising else 1 - level)

    # The fade-in starts at the first update after the play (frame 1) and takes 1000 ms.
    fade_in_start = frame_time(1)
    for t in (100, 300, 500, 700, 900):
        implied = envelope_time(t, fade_in_start, 1000, True)
        check(abs(implied - t) <= 1, "fade-in at %d ms sounds like %.1f ms" % (t, implied))
    # The fade-out: stop at frame 120, starting at frame 121, 500 ms; then silence.
    fade_out_start = frame_time(121)
    for t in (2100, 2250, 2400):
        implied = envelope_time(t, fade_out_start, 500, False)
        check(abs(implied - t) <= 1, "fade-out at %d ms sounds like %.1f ms" % (t, implied))
    end = round((fade_out_start + 500) * RATE / 1000)
    check(max(abs(s) for s in left[end + 10:]) == 0, "the BGM goes on after its fade-out")
    check(max(abs(s) for s in right[:RATE]) == 0, "the right channel is not silent before the SE")

    # SE: starts exactly at frame 60's sample, is the fixture's right channel at -602 mB, then silence.
    onset = frame_time(60) * RATE // 1000
    with wave.open(os.path.join(fixtures, "s16_stereo_44100.wav"), "rb") as w:
        source = array.array("h", w.readframes(w.getnframes()))[1::2]
    gain = 10 ** (-602 / 2000)
    worst = max(abs(right[onset + i] - source[i] * gain) for i in range(len(source)))
    check(worst <= 1, "the SE differs from the fixture at -6.02 dB by up to %.1f" % worst)
    first = next(i for i, s in enumerate(right) if s != 0)
    check(onset <= first <= onset + 2, "the SE starts at sample %d, expected %d" % (first, onset))
    check(max(abs(s) for s in right[onset + len(source):]) == 0, "the SE goes on after its end")


def engine_run(kavelin, work):
    game = os.path.join(work, "game")
    os.makedirs(game)
    with open(os.path.join(game, "system.ini"), "w") as f:
        f.write("[WINDOWS]\nWIDTH=320\nHEIGHT=240\nCHARSET=UTF-8\n")
    with open(os.path.join(game, "main.iet"), "w") as f:
        f.write("[&linetag allow=0]\nhello@\n")
    env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    outputs = []
    for name in ("run1.wav", "run2.wav"):
        result = subprocess.run([kavelin, "-game", game, "-headless", "-fixedstep", "-frames", "61", "-audio", name],
                                cwd=work, env=env, capture_output=True, text=True, timeout=120)
        check(result.returncode == 0, "kavelin -audio exit status %d: %s" % (result.returncode, result.stderr))
        with open(os.path.join(work, name), "rb") as f:
            outputs.append(f.read())
    check(outputs[0] == outputs[1], "two engine runs gave different audio files")
    left, right = read_wave(os.path.join(work, "run1.wav"))
    check(len(left) == RATE, "61 fixed-step frames gave %d sample frames, expected %d" % (len(left), RATE))
    check(not any(left) and not any(right), "a game that plays nothing is not silent")


def main():
    program, kavelin, fixtures = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        scenario(program, fixtures, work)
        engine_run(kavelin, work)
    for failure in failures:
        print("FAIL:", failure)
    print("audio checks: %d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
