#!/usr/bin/env python3
"""Checks the callnative and file tags from outside, with strace and cmp.

The game calls a library inside its folder and three that lie outside it (a relative path with
"..", the same with a backslash, an absolute path): strace must show the inside one opened by
its full path and never the others. A 3 MiB file copied by the file tag must equal its source.
Usage: native_checks.py KAVELIN PLUGIN_SO GAME_FOLDER
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    engine, plugin, source = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    if not shutil.which("strace"):
        print("missing tool: strace")
        return 1
    problems = []
    with tempfile.TemporaryDirectory() as work:
        game = os.path.join(work, "game")
        shutil.copytree(source, game)
        os.makedirs(os.path.join(game, "plugins"))
        shutil.copy(plugin, os.path.join(game, "plugins", "plugin.so"))
        decoy = os.path.join(work, "decoy.so")
        shutil.copy(plugin, decoy)
        script = os.path.join(game, "main.iet")
        with open(script, encoding="utf-8") as f:
            text = f.read().replace("$'DECOY'", decoy)
        with open(script, "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(game, "big.bin"), "wb") as f:
            f.write(os.urandom(3 * 1024 * 1024 + 17))
        trace = os.path.join(work, "trace.txt")
        env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                   ASAN_OPTIONS="detect_leaks=0")
        result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace, engine, "-game", game,
                                 "-headless", "-fixedstep", "-frames", "5"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=work, timeout=120)
        log = result.stdout.decode("utf-8", "replace")
        if result.returncode != 0:
            problems.append("exit status %d: %s" % (result.returncode, result.stderr.decode("utf-8", "replace")[-2000:]))
        if "refused:<> loaded:native:hi" not in log:
            problems.append("callnative results: %r" % log)
        with open(trace, encoding="utf-8", errors="replace") as f:
            opened = [line for line in f if "openat(" in line]
        inside = os.path.join(game, "plugins", "plugin.so")
        if not any('"%s"' % inside in line for line in opened):
            problems.append("the game-folder library was not opened by its full path")
        touched = [line.strip() for line in opened if "decoy" in line]
        if touched:
            problems.append("a refused library was opened: %s" % touched[0])
        if "copied" not in log:
            problems.append("the copy did not finish: %r" % log)
        elif not filecmp.cmp(os.path.join(game, "big.bin"), os.path.join(game, "copied", "big.bin"), shallow=False):
            problems.append("the copy differs from its source")
    for problem in problems:
        print("FAIL: " + problem)
    if not problems:
        print("native checks passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
