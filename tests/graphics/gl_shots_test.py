#!/usr/bin/python3
"""Runs a game headless with each renderer and compares the -shots pictures.

usage: gl_shots_test.py KAVELIN GAME_DIR WORK_DIR FRAME...

The OpenGL run uses a debug context (KAVELIN_GL_DEBUG=1): an OpenGL error printed by the engine
fails the test, as does a run that did not use the renderer it was asked for. Pictures must agree
within 3 units per channel (the software renderer is the reference).
"""
import os
import subprocess
import sys

import png

TOLERANCE = 3


def run(kavelin, game, work, frames, renderer):
    shots = ",".join("%d:%s" % (f, os.path.join(work, "%s_%d.png" % (renderer, f))) for f in frames)
    env = dict(os.environ, KAVELIN_RENDERER=renderer, KAVELIN_GL_DEBUG="1")
    # llvmpipe's JIT code leaks a few bytes that cannot be unwound for a suppression.
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    result = subprocess.run([kavelin, "-game", game, "-headless", "-fixedstep", "-frames", str(max(frames)),
                             "-shots", shots], env=env, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=600)
    err = result.stderr.decode("utf-8", "replace")
    problems = []
    if result.returncode != 0:
        problems.append("%s run ended with %d" % (renderer, result.returncode))
    wanted = "kavelin: renderer: " + ("OpenGL" if renderer == "gl" else "software")
    if wanted not in err:
        problems.append("%s run lacks %r" % (renderer, wanted))
    if "OpenGL error" in err:
        problems.append("%s run reported OpenGL errors" % renderer)
    if problems:
        problems.append("stderr:\n" + err)
    return problems


def load(path):
    width, height, rows, _ = png.Reader(filename=path).asRGB8()
    return width, height, [bytes(r) for r in rows]


def main():
    kavelin, game, work = (os.path.abspath(a) for a in sys.argv[1:4])
    frames = [int(f) for f in sys.argv[4:]]
    os.makedirs(work, exist_ok=True)
    problems = run(kavelin, game, work, frames, "software") + run(kavelin, game, work, frames, "gl")
    for frame in frames:
        if problems:
            break
        sw = load(os.path.join(work, "software_%d.png" % frame))
        gl = load(os.path.join(work, "gl_%d.png" % frame))
        if sw[:2] != gl[:2]:
            problems.append("frame %d: sizes differ: %s and %s" % (frame, sw[:2], gl[:2]))
            continue
        worst = max(max(abs(a - b) for a, b in zip(ra, rb)) for ra, rb in zip(sw[2], gl[2]))
        if worst > TOLERANCE:
            problems.append("frame %d: the renderers differ by up to %d" % (frame, worst))
    for p in problems:
        print(p)
    print("shots compared: frames %s" % frames if not problems else "FAILED")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
