#!/usr/bin/env python3
"""Checks of the engine from outside the C++ code.

1. Saved interpreter contexts, decoded by the independent value-stream oracle: the state rule for members 1/2,
   no wake time or waits stored, the queue with its blocks and the block copy.
2. Streams written by the oracle (an older save with member 5, an old text block) read by the engine's reader.
3. "s.builddate" of the real executable: a date and time in the layout "%a %b %-d %H:%M:%S %Y".
Usage: outside_checks.py CARET_STREAM_TOOL KAVELIN STREAM_ORACLE_PY
"""
import datetime
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

tool, kavelin, oracle_path = sys.argv[1:4]
spec = importlib.util.spec_from_file_location("stream_oracle", oracle_path)
oracle = importlib.util.module_from_spec(spec)
spec.loader.exec_module(oracle)

BLOCK = ["obj", [[1, "i32"], [2, "i32"], [3, "str"], [4, ["map", "str", "str"]]]]
CARET = [[1, ["obj", [[1, "i32"], [2, "i32"], [3, "str"], [4, "i32"], [5, "u32"], [6, ["seq", BLOCK]], [8, BLOCK]]]]]
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def members(tree):
    """[[id, [kind, value]], ...] -> {id: plain value}"""
    out = {}
    for mid, (kind, value) in tree:
        if kind == "obj":
            out[mid] = members(value)
        elif kind == "seq":
            out[mid] = [members(v[1]) if v[0] == "obj" else v[1] for v in value]
        elif kind == "map":
            out[mid] = {k[1]: v[1] for k, v in value}
        else:
            out[mid] = value
    return out


with tempfile.TemporaryDirectory() as work:
    subprocess.run([tool, "write", work], check=True)

    def saved(name):
        with open(os.path.join(work, name), "rb") as f:
            return members(oracle.decode(f.read(), CARET))[1]

    timed = saved("timed_wait.bin")
    check((timed[1], timed[2]) == (0, 4), "timed wait: members 1/2 %r" % ((timed.get(1), timed.get(2)),))
    check(timed[3] == "main.iet" and timed[4] == 7, "timed wait: position %r" % timed)
    check(5 not in timed, "the wake time must not be written")
    check([(b[3], b[2], b[4]) for b in timed[6]] == [("print", 0, {"data": "hi"}),
                                                    ("flash", 0, {"handler": "flash", "who": "x"})],
          "queue %r" % timed[6])
    check((timed[8][3], timed[8][2], timed[8][4]) == ("wait", 7, {"time": "1000"}), "block copy %r" % timed[8])
    backlog = saved("backlog.bin")
    check((backlog[1], backlog[2]) == (1, 1), "backlog: members 1/2 %r" % ((backlog[1], backlog[2]),))
    stop = saved("stop.bin")
    check((stop[1], stop[2]) == (3, 0), "stop: members 1/2 %r" % ((stop[1], stop[2]),))

    def engine_reads(state, member5, now):
        root = [[1, ["obj", [[1, ["i32", state]], [2, ["i32", 0]], [3, ["str", "old.iet"]], [4, ["i32", 9]],
                            [5, ["u32", member5]],
                            [6, ["seq", [["obj", [[2, ["i32", 0]], [3, ["str", "flash"]], [4, ["map", []]]]]]]],
                            [8, ["obj", [[1, ["i32", 0]], [2, ["i32", 5]], [3, ["str", "Hello"]]]]]]]]]
        path = os.path.join(work, "old.bin")
        with open(path, "wb") as f:
            f.write(oracle.encode(root, 0))
        out = subprocess.run([tool, "read", path, str(now)], check=True, stdout=subprocess.PIPE, text=True).stdout
        return out.splitlines()

    lines = engine_reads(4, 99999, 50)
    check("wake=50" in lines, "older timed wait: the wake time becomes the load time: %r" % lines)
    check("queue=flash/0" in lines and "block=print/5 data=Hello" in lines and "error=0" in lines,
          "older stream: %r" % lines)
    lines = engine_reads(1, 99999, 50)
    check("wake=0" in lines and "state=1" in lines, "older click wait ignores member 5: %r" % lines)

    game = os.path.join(work, "game")
    os.mkdir(game)
    with open(os.path.join(game, "system.ini"), "w") as f:
        f.write("[WINDOWS]\nCHARSET=UTF-8\nDEBUG_MODE=1\nDEBUG_LEVEL=3\n")
    with open(os.path.join(game, "main.iet"), "w") as f:
        f.write("[&linetag allow=0]\n[print data=$s.builddate]\n")
    env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work)
    log = subprocess.run(["timeout", "60", kavelin, "-game", game, "-headless", "-fixedstep", "-frames", "5"],
                         stdout=subprocess.PIPE, text=True, env=env).stdout
    found = re.search(r'data="\$s\.builddate"\((.*)\)\]', log)
    check(found is not None, "no build date in the log: %r" % log)
    if found:
        text = found.group(1)
        try:
            when = datetime.datetime.strptime(text, "%a %b %d %H:%M:%S %Y")
            # Formatting the parsed date again proves the weekday matches it and the day has no padding.
            again = when.strftime("%a %b ") + str(when.day) + when.strftime(" %H:%M:%S %Y")
            check(again == text, "build date layout %r, expected %r" % (text, again))
            check(when <= datetime.datetime.now() + datetime.timedelta(minutes=1), "build date in the future: " + text)
        except ValueError as error:
            failures.append("build date %r: %s" % (text, error))

for failure in failures:
    print("FAIL " + failure)
print("outside checks: %s" % ("ok" if not failures else "%d failed" % len(failures)))
sys.exit(1 if failures else 0)
