#!/usr/bin/env python3
"""Checks the callnative and file tags from outside, with strace and cmp.

The game calls a library inside its folder and three that lie outside it (a relative path with
"..", the same with a backslash, an absolute path): strace must show the inside one opened by
its full path and never the others. A 3 MiB file copied by the file tag must equal its source; under
a file-size limit the copy must fail with its error, leave the destination as it was and leave no
temporary file behind. nm -D shows the test libraries export what the calls rely on.
Usage: native_checks.py KAVELIN PLUGIN_SO NO_DELETE_SO GAME_FOLDER
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile


def run_game(engine, game, work, prefix=()):
    env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    return subprocess.run(list(prefix) + [engine, "-game", game, "-headless", "-fixedstep", "-frames", "5"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=work, timeout=120)


def check_exports(library, wanted, unwanted):
    listed = subprocess.run(["nm", "-D", "--defined-only", library], stdout=subprocess.PIPE, text=True).stdout
    names = {line.split()[-1] for line in listed.splitlines() if line.split()}
    problems = ["%s does not export %s" % (library, name) for name in sorted(wanted - names)]
    return problems + ["%s exports %s" % (library, name) for name in sorted(unwanted & names)]


def check_size_limit(engine, source):
    """A copy that hits the file-size limit reports its error and changes nothing."""
    problems = []
    with tempfile.TemporaryDirectory() as work:
        game = os.path.join(work, "game")
        shutil.copytree(source, game)
        with open(os.path.join(game, "main.iet"), "w", encoding="utf-8") as f:
            f.write("[&linetag allow=0]\n[file command=copy src=big.bin dst=kept.bin]\n[debugprint data=after]\n[stop]\n")
        with open(os.path.join(game, "big.bin"), "wb") as f:
            f.write(os.urandom(3 * 1024 * 1024))
        with open(os.path.join(game, "kept.bin"), "wb") as f:
            f.write(b"the old contents")
        # SIGXFSZ ignored: the write fails with EFBIG instead of killing the process.
        result = run_game(engine, game, work, ["bash", "-c", 'trap "" XFSZ; ulimit -f 1024; exec "$@"', "limit"])
        log = result.stdout.decode("utf-8", "replace")
        if "書き込み先ファイルが作成できません。" not in log or "after" not in log:
            problems.append("size limit: no write error reported: %r" % log)
        with open(os.path.join(game, "kept.bin"), "rb") as f:
            if f.read() != b"the old contents":
                problems.append("size limit: the destination was changed")
        left = [name for name in os.listdir(game) if name.startswith("kept.bin") and name != "kept.bin"]
        if left:
            problems.append("size limit: temporary files left: %s" % left)
    return problems


def main():
    engine, plugin, no_delete, source = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    for tool in ("strace", "nm"):
        if not shutil.which(tool):
            print("missing tool: " + tool)
            return 1
    problems = check_exports(plugin, {"method", "Delete"}, set()) + check_exports(no_delete, {"method"}, {"Delete"})
    problems += check_size_limit(engine, source)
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
        # A container may forbid tracing; the results are still checked then, the opened files not.
        traced = subprocess.run(["strace", "-qq", "-o", os.devnull, "true"], stderr=subprocess.DEVNULL).returncode == 0
        if not traced:
            print("note: strace cannot trace here; the files the game opens are not checked")
        result = run_game(engine, game, work, ["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace] if traced else [])
        log = result.stdout.decode("utf-8", "replace")
        if result.returncode != 0:
            problems.append("exit status %d: %s" % (result.returncode, result.stderr.decode("utf-8", "replace")[-2000:]))
        if "refused:<> loaded:native:hi" not in log:
            problems.append("callnative results: %r" % log)
        if traced:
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
