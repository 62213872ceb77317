#!/usr/bin/env python3
"""Whole-game save and load over several runs of the real executable (the game in save_load/):

1. the first run saves a slot inside a call and a macro, with layers, a running tween, variables
   and a key handler, then goes on; it ends by -frames (the automatic save at quit);
2. the second run finds the slot and loads it at its first frame: its log from the save on and its
   screenshots must equal the first run's, and the music playing at the save plays again (its
   -audio output is not silent);
3. a run ended by SIGTERM writes the automatic save;
4. with NO_SAVE=1 nothing at all is written.
The slot is checked from outside too: its header, Python's zlib for the stream length, and (when
strace is there) that saving never changes the current folder and renames a temporary file.
Usage: save_runs.py KAVELIN GAME_FOLDER"""
import os
import shutil
import signal
import array
import math
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zlib

FRAMES = 60
SHOTS = [20, 45, 59]


def env_for(work):
    return dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
                XDG_DATA_HOME=os.path.join(work, ".local/share"), SDL_VIDEODRIVER="offscreen",
                SDL_AUDIODRIVER="dummy")


def run(engine, game, work, tag, extra=(), frames=FRAMES, wrap=()):
    env = env_for(work)
    if wrap:
        env["ASAN_OPTIONS"] = "detect_leaks=0"  # the leak checker cannot run under ptrace
    shots = ",".join("%d:%s" % (f, os.path.join(work, "%s-%d.png" % (tag, f))) for f in SHOTS)
    command = list(wrap) + [engine, "-game", game, "-headless", "-fixedstep", "-frames", str(frames),
                            "-input", os.path.join(game, "input.txt"), "-shots", shots] + list(extra)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=work, timeout=120)
    if done.returncode != 0:
        raise SystemExit("%s: exit status %d\n%s" % (tag, done.returncode, done.stderr.decode("utf-8", "replace")))
    return done.stdout.decode("utf-8").splitlines(), done.stderr.decode("utf-8", "replace")


def from_save(lines):
    for i, line in enumerate(lines):
        if "after_save" in line:
            return lines[i:]
    raise SystemExit("no after_save line in:\n" + "\n".join(lines))


def same_image(a, b):
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    return result.stderr.strip() == b"0"


def write_music(path):
    """One second of a 440 Hz tone, 16-bit mono, the music the game plays."""
    samples = array.array("h", (int(8000 * math.sin(2 * math.pi * 440 * i / 44100)) for i in range(44100)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(44100)
        out.writeframes(samples.tobytes())


def audio_rms(path, start_frame):
    """RMS of a 16-bit stereo WAVE file from start_frame (sample frames) on."""
    with wave.open(path, "rb") as audio:
        audio.setpos(min(start_frame, audio.getnframes()))
        samples = array.array("h", audio.readframes(audio.getnframes()))
    return math.sqrt(sum(v * v for v in samples) / len(samples)) if samples else 0.0


def check_slot(path):
    data = open(path, "rb").read()
    if data[:4] != b"BOWS" or struct.unpack("<I", data[4:8])[0] != 1002:
        raise SystemExit("slot header: %r" % data[:12])
    stream = zlib.decompress(data[12:])
    if len(stream) != struct.unpack("<I", data[8:12])[0] or data[12:14] != b"\x78\xda":
        raise SystemExit("slot stream length or zlib header wrong")


def main():
    engine, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        game = os.path.join(work, "game")
        shutil.copytree(source, game)
        write_music(os.path.join(game, "music.wav"))
        saves = os.path.join(game, "save")
        wrap = ()
        trace = os.path.join(work, "trace.txt")
        if shutil.which("strace"):
            wrap = ("strace", "-f", "-o", trace, "-e", "trace=chdir,fchdir,rename,renameat,renameat2")
        first, _ = run(engine, game, work, "first", wrap=wrap)
        slot = os.path.join(saves, "slot1.dat")
        for name in ("slot1.dat", "saveg.dat", "system.dat", "autosave.dat"):
            if not os.path.exists(os.path.join(saves, name)):
                problems.append("the first run did not write " + name)
        check_slot(slot)
        if wrap:
            calls = open(trace, encoding="utf-8", errors="replace").read().splitlines()
            chdirs = [c for c in calls if "chdir(" in c]
            # Start-up makes the game folder current once; saving never changes it.
            if len(chdirs) > 1:
                problems.append("the current folder changed while saving:\n" + "\n".join(chdirs))
            if not any("rename" in c and "slot1.dat.tmp" in c and c.rstrip().endswith("= 0") for c in calls):
                problems.append("slot1.dat was not written through a renamed temporary file")
        slot_bytes = open(slot, "rb").read()

        audio = os.path.join(work, "second.wav")
        second, _ = run(engine, game, work, "second", extra=("-audio", audio))
        # The load happens at the first frame; from the tenth on the music must be heard again.
        if audio_rms(audio, 10 * 735) < 1000:
            problems.append("the music playing at the save did not play again after the load")
        if from_save(first) != from_save(second):
            problems.append("the logs differ from the save on:\nfirst:  %s\nsecond: %s" %
                            (from_save(first), from_save(second)))
        for frame in SHOTS:
            a, b = [os.path.join(work, "%s-%d.png" % (t, frame)) for t in ("first", "second")]
            if not same_image(a, b):
                problems.append("the screenshots of frame %d differ" % frame)
        if open(slot, "rb").read() != slot_bytes:
            problems.append("loading rewrote the slot")

        # SIGTERM: the automatic save at quit, as when the window closes.
        os.remove(os.path.join(saves, "autosave.dat"))
        process = subprocess.Popen([engine, "-game", game, "-headless", "-fixedstep"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env_for(work), cwd=work)
        time.sleep(3)
        process.send_signal(signal.SIGTERM)
        try:
            process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            problems.append("SIGTERM did not end the game")
        if not os.path.exists(os.path.join(saves, "autosave.dat")):
            problems.append("SIGTERM did not write autosave.dat")
        else:
            check = open(os.path.join(saves, "autosave.dat"), "rb").read()
            if check[:4] != b"BOWS":
                problems.append("autosave.dat is no slot")

        # NO_SAVE: not even the save folder.
        quiet = os.path.join(work, "quiet")
        shutil.copytree(source, quiet)
        write_music(os.path.join(quiet, "music.wav"))
        before = set(os.listdir(quiet))
        with open(os.path.join(quiet, "system.ini"), "a") as ini:
            ini.write("NO_SAVE=1\n")
        run(engine, quiet, work, "quiet")
        written = [n for n in os.listdir(quiet) if n not in before]
        if written:
            problems.append("NO_SAVE wrote " + ", ".join(written))
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("PASS save runs")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
