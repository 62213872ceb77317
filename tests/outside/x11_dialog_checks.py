#!/usr/bin/env python3
"""Answers the engine-drawn dialog in a real window on the X server in DISPLAY: xdotool types into
its text field (the X input method's committed text) and presses Enter; Alt+F4 while the next
dialog is open does not end the game, Escape answers it.
Usage: x11_dialog_checks.py KAVELIN GAME_FOLDER
"""
import os
import shutil
import sys
import tempfile
import time

from x11_checks import Game, find_window, report, run


def main():
    engine, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    if not shutil.which("xdotool"):
        print("missing tool: xdotool")
        return 1
    problems = []
    stderr = ""
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "game")
        shutil.copytree(source, folder)
        game = Game(engine, folder, work)
        try:
            if not game.wait_for("ready"):
                problems.append("the game never logged 'ready'")
                return report(problems, game)
            window = find_window("Kavelin dialog")
            if not window:
                problems.append("no game window appeared")
                return report(problems, game)
            run("xdotool", "windowfocus", "--sync", window)
            # Enter is ignored for half a second after the dialog opens.
            time.sleep(0.8)
            run("xdotool", "type", "--delay", "50", "abc")
            run("xdotool", "key", "Return")
            if not game.wait_for("typed: b=1 name=abc"):
                problems.append("the typed text did not arrive (log: %r)" % game.seen[-3:])
                return report(problems, game, game.stop())
            time.sleep(0.8)
            run("xdotool", "key", "alt+F4")
            time.sleep(0.5)
            if game.process.poll() is not None:
                problems.append("Alt+F4 ended the game while the dialog was open")
                return report(problems, game, game.stop())
            run("xdotool", "key", "Escape")
            if not game.wait_for("escaped: b=0"):
                problems.append("Escape did not answer the dialog (log: %r)" % game.seen[-3:])
            try:
                game.process.wait(timeout=20)
            except Exception:
                problems.append("the game did not end at its exit tag")
        finally:
            stderr = game.stop()
    return report(problems, game, stderr)


if __name__ == "__main__":
    sys.exit(main())
