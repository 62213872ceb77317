#!/usr/bin/env python3
"""Runs every whole-game case under tests/e2e and compares its log with the expected one.

A case is a folder holding a game (system.ini with DEBUG_MODE=1, main.iet, ...) and:
  case.ini       frames=N (default 60), args=extra command-line arguments, timeout=seconds (default 60)
  expected.log   the log the run must print on standard output, line by line
  expected.err   optional: lines that must each appear in standard error
  prepare.sh     optional: run in the copied game folder before the game (makes its images)
  check.sh       optional: run in the work folder after the game (the -shots files and the game
                 copy are there as game/); it must exit 0, its output is shown when it does not
The game folder is copied to a temporary folder first, so save files never land in the sources.
Usage: run_cases.py KAVELIN CASES_DIR [NAME...]
"""
import difflib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

CASE_FILES = {"case.ini", "expected.log", "expected.err", "prepare.sh", "check.sh"}


def read_case(folder):
    settings = {"frames": "60", "args": "", "timeout": "60"}
    path = os.path.join(folder, "case.ini")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith(";") or "=" not in line:
                    continue
                key, value = line.split("=", 1)
                settings[key.strip()] = value.strip()
    return settings


def run_case(engine, folder, name):
    settings = read_case(folder)
    with tempfile.TemporaryDirectory() as work:
        game = os.path.join(work, "game")
        shutil.copytree(folder, game, ignore=lambda _d, names: [n for n in names if n in CASE_FILES])
        problems = []
        prepare = os.path.abspath(os.path.join(folder, "prepare.sh"))
        if os.path.exists(prepare):
            made = subprocess.run(["bash", prepare], cwd=game, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if made.returncode != 0:
                return ["prepare.sh failed:\n" + made.stdout.decode("utf-8", "replace")]
        command = ["timeout", settings["timeout"], engine, "-game", game, "-headless", "-fixedstep",
                   "-frames", settings["frames"]] + shlex.split(settings["args"])
        env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
                   XDG_DATA_HOME=os.path.join(work, ".local/share"), SDL_VIDEODRIVER="offscreen",
                   SDL_AUDIODRIVER="dummy")
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=work)
        check = os.path.abspath(os.path.join(folder, "check.sh"))
        if os.path.exists(check) and result.returncode == 0:
            checked = subprocess.run(["bash", check], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if checked.returncode != 0:
                problems.append("check.sh failed:\n" + checked.stdout.decode("utf-8", "replace").strip())
    if result.returncode == 124:
        problems.append("timed out after %s s" % settings["timeout"])
    elif result.returncode != 0:
        problems.append("exit status %d" % result.returncode)
    out = result.stdout.decode("utf-8", "replace").splitlines()
    err = result.stderr.decode("utf-8", "replace")
    with open(os.path.join(folder, "expected.log"), encoding="utf-8") as f:
        expected = f.read().splitlines()
    if out != expected:
        diff = list(difflib.unified_diff(expected, out, "expected.log", "actual", lineterm=""))
        if len(diff) > 60:
            diff = diff[:60] + ["... (%d more diff lines)" % (len(diff) - 60)]
        problems.append("log differs:\n" + "\n".join(diff))
    err_path = os.path.join(folder, "expected.err")
    if os.path.exists(err_path):
        with open(err_path, encoding="utf-8") as f:
            for line in f.read().splitlines():
                if line and line not in err:
                    problems.append("stderr lacks: %r" % line)
    if problems and err.strip():
        problems.append("stderr:\n" + err.strip())
    return problems


def main():
    engine, cases_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
    wanted = set(sys.argv[3:])
    names = sorted(n for n in os.listdir(cases_dir)
                   if os.path.exists(os.path.join(cases_dir, n, "expected.log")) and (not wanted or n in wanted))
    if not names:
        print("no cases found in " + cases_dir)
        return 1
    failed = 0
    for name in names:
        problems = run_case(engine, os.path.join(cases_dir, name), name)
        print(("FAIL " if problems else "PASS ") + name)
        for problem in problems:
            print("  " + problem.replace("\n", "\n  "))
        failed += bool(problems)
    print("%d of %d cases passed" % (len(names) - failed, len(names)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
