#!/usr/bin/env python3
"""Plays a small game in a real window on the X server in DISPLAY and checks it from outside.

xprop reads the title the caption tag set, xdotool where the mouse tag put the pointer. xdotool then
focuses the window and sends a key, a click and a wheel notch, each of which must end one click wait
(seen in the game's log on standard output); after the advance role is remapped, only its new code
(right button, wheel up, a letter, the first side button) ends a wait; a click on the game while
another window has the keyboard focus is not the game's.
Usage: x11_checks.py KAVELIN GAME_FOLDER
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

TITLE = "外から見る Kavelin"


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)


class Game:
    def __init__(self, engine, folder, work):
        env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
                   XDG_DATA_HOME=os.path.join(work, ".local/share"), SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        self.process = subprocess.Popen([engine, "-game", folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env, cwd=work)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))

    def wait_for(self, text, seconds=20):
        """True once a log line ending in text arrived."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.1)
            except queue.Empty:
                if self.process.poll() is not None:
                    return False
                continue
            self.seen.append(line)
            if line.endswith(text):
                return True
        return False

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return self.process.stderr.read().decode("utf-8", "replace")


def send(action, window):
    """An xdotool command, or @focus-other / @focus-game: the keyboard focus to the other window or
    to the game, followed by a left click on the game."""
    if action[0] == "@focus-other":
        found = find_window("other window")
        if not found:
            raise RuntimeError("the other window never appeared")
        run("xdotool", "windowfocus", "--sync", found)
        time.sleep(0.2)
    elif action[0] == "@focus-game":
        run("xdotool", "windowfocus", "--sync", window)
        time.sleep(0.2)
        run("xdotool", "click", "1")
    else:
        run("xdotool", *action)


def find_window(name="Kavelin", seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = run("xdotool", "search", "--onlyvisible", "--name", name)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.2)
    return None


def main():
    engine, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    for tool in ("xdotool", "xprop"):
        if not shutil.which(tool):
            print("missing tool: " + tool)
            return 1
    problems = []
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "game")
        shutil.copytree(source, folder)
        game = Game(engine, folder, work)
        other = None
        try:
            if not game.wait_for("ready"):
                problems.append("the game never logged 'ready'")
                return report(problems, game)
            window = find_window()
            if not window:
                problems.append("no window titled %r appeared" % TITLE)
                return report(problems, game)
            name = run("xprop", "-id", window, "_NET_WM_NAME").stdout.strip()
            if name != '_NET_WM_NAME(UTF8_STRING) = "%s"' % TITLE:
                problems.append("title: %r" % name)
            geometry = run("xdotool", "getwindowgeometry", "--shell", window).stdout
            place = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            x, y = int(place.get("X", 0)), int(place.get("Y", 0))
            pointer = run("xdotool", "getmouselocation", "--shell").stdout
            at = dict(line.split("=", 1) for line in pointer.split() if "=" in line)
            if (int(at.get("X", -1)), int(at.get("Y", -1))) != (x + 100, y + 50):
                problems.append("pointer at %s,%s, not at game point 100,50 of a window at %d,%d" %
                                (at.get("X"), at.get("Y"), x, y))
            # There is no window manager: the window gets the keyboard only when asked to.
            run("xdotool", "windowfocus", "--sync", window)
            run("xdotool", "mousemove", str(x + 160), str(y + 120))
            time.sleep(0.3)
            # Each step: inputs that must not end the wait, then the one that must.
            steps = [
                ("after-key", [], ["key", "Return"]),
                ("after-click", [], ["click", "1"]),
                ("after-wheel", [], ["click", "5"]),
                ("after-right-click", [["click", "1"], ["key", "Return"]], ["click", "3"]),
                ("after-wheel-up", [["click", "3"], ["click", "5"]], ["click", "4"]),
                ("after-k", [["click", "4"], ["key", "j"]], ["key", "k"]),
                ("after-side-button", [["key", "k"], ["click", "2"], ["click", "9"]], ["click", "8"]),
            ]
            # Another window takes the keyboard focus: a click on the game is then not the game's.
            other = subprocess.Popen(["xmessage", "-title", "other window", "-geometry", "+1100+900", "another window"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            steps.append(("after-focused-click", [["@focus-other"], ["click", "1"]], ["@focus-game"]))
            for expected, ignored, action in steps:
                for sent in ignored:
                    send(sent, window)
                if game.wait_for(expected, seconds=0.5):
                    problems.append("%s ended the wait before %s" % (ignored, " ".join(action)))
                    break
                send(action, window)
                if not game.wait_for(expected):
                    problems.append("%s did not end the wait (log: %r)" % (" ".join(action), game.seen[-3:]))
                    break
        finally:
            if other:
                other.kill()
                other.wait()
            stderr = game.stop()
            # SIGTERM takes the same destroy path as closing the window: a clean exit.
            if game.process.returncode != 0:
                problems.append("exit status %d after SIGTERM" % game.process.returncode)
    return report(problems, game, stderr)


def report(problems, game, stderr=""):
    if problems:
        for problem in problems:
            print("FAIL: " + problem)
        if stderr.strip():
            print("stderr:\n" + stderr.strip())
        return 1
    print("x11 checks passed: " + ", ".join(game.seen))
    return 0


if __name__ == "__main__":
    sys.exit(main())
