#!/usr/bin/env python3
"""Window modes of a real window on the X server in DISPLAY, under a window manager (openbox).

The game (320 x 240, resizable, a side picture) runs on the renderer KAVELIN_RENDERER names. From
outside: Alt+Enter makes the window cover the display (xwininfo) in the fullscreen state (xprop);
a screenshot of the display shows the game scaled by 4 between two bars of 32 rows, each the side
picture tiled from its top-left corner (ImageMagick's tile: pattern), and a click on the scaled
button reaches the game while one on a bar does not; Alt+Enter again gives back the creation
geometry; a maximize by the window manager becomes fullscreen; a window sized by hand shows bars
at its sides and maps clicks through them; a minimized window comes back with its picture; a
maximize the game takes over leaves the window as it was; and with a fixed aspect ratio the
window corrects a size the user gives it.
Usage: window_modes_checks.py KAVELIN GAME_FOLDER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_checks import Game, find_window  # noqa: E402  (the game process and the window search)

TITLE = "Kavelin window modes"
GAME_W, GAME_H = 320, 240


def run(*args, check=False):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
    if check and result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result


def geometry(window):
    """(x, y, width, height) of the client area on the screen."""
    info = run("xwininfo", "-id", window).stdout
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))


def states(window):
    return run("xprop", "-id", window, "_NET_WM_STATE").stdout


def settle(window, want, seconds=8):
    """Waits until the geometry satisfies want; returns the last geometry seen."""
    deadline = time.monotonic() + seconds
    last = geometry(window)
    while time.monotonic() < deadline:
        if want(last):
            time.sleep(0.4)  # a few frames at the new size
            return geometry(window)
        time.sleep(0.1)
        last = geometry(window)
    return last


def solid(path, crop):
    """The one colour of every pixel in crop (hex), or None when it has several."""
    out = run("convert", path, "-alpha", "off", "-crop", crop, "+repage", "-format", "%k %[hex:u.p{0,0}]",
              "info:").stdout.split()
    return out[1] if len(out) == 2 and out[0] == "1" else None


def tiled(path, crop, side, work):
    """How many pixels of crop differ from the side picture tiled from the crop's top-left."""
    width, height = crop.split("+")[0].split("x")
    expected = os.path.join(work, "expected-bar.png")
    got = os.path.join(work, "got-bar.png")
    run("convert", "-size", "%sx%s" % (width, height), "tile:" + side, "-alpha", "off", expected, check=True)
    run("convert", path, "-alpha", "off", "-crop", crop, "+repage", got, check=True)
    diff = run("compare", "-metric", "AE", got, expected, "null:").stderr.strip()
    return diff


class Checks:
    def __init__(self, game, window, work, side):
        self.game, self.window, self.work, self.side = game, window, work, side
        self.problems = []
        self.shots = 0

    def fail(self, text):
        self.problems.append(text)

    def shoot(self, root=False):
        self.shots += 1
        path = os.path.join(self.work, "shot%d.png" % self.shots)
        run("import", "-window", "root" if root else self.window, path, check=True)
        if os.environ.get("KAVELIN_KEEP_SHOTS"):
            shutil.copy(path, os.environ["KAVELIN_KEEP_SHOTS"])
        return path

    def key(self, keys):
        run("xdotool", "windowactivate", "--sync", self.window)
        time.sleep(0.2)
        run("xdotool", "key", "--clearmodifiers", keys)

    def click_expect(self, at, clicked, what):
        """A click at client point at; whether the game's button must see it."""
        x, y, _, _ = geometry(self.window)
        run("xdotool", "mousemove", "--sync", str(x + at[0]), str(y + at[1]))
        time.sleep(0.2)
        run("xdotool", "click", "1")
        seen = self.game.wait_for("button clicked", seconds=3 if clicked else 1)
        if seen != clicked:
            self.fail("%s: a click at %s %s the button" % (what, at, "missed" if clicked else "reached"))

    def shown(self, check, root=False, seconds=8):
        """Screenshots until check(path) returns no problems (a slow frame may not be drawn yet)."""
        deadline = time.monotonic() + seconds
        while True:
            problems = check(self.shoot(root))
            if not problems or time.monotonic() > deadline:
                self.problems += problems
                return
            time.sleep(0.3)


def picture(path, factor, left, top, what):
    """The game's background and button, scaled by factor at offset (left, top), away from edges."""
    crop = lambda gx, gy, gw, gh: "%dx%d+%d+%d" % (gw * factor, gh * factor, left + gx * factor, top + gy * factor)
    problems = []
    if solid(path, crop(10, 10, 100, 60)) != "2050A0":
        problems.append("%s: the background is not where the layout puts it" % what)
    if solid(path, crop(145, 105, 30, 30)) != "FFE020":
        problems.append("%s: the button is not where the layout puts it" % what)
    return problems


def bars(path, crops, side, work, what):
    problems = []
    for crop in crops:
        diff = tiled(path, crop, side, work)
        if diff != "0":
            problems.append("%s: the bar %s differs from the tiled side picture in %s pixels" % (what, crop, diff))
    return problems


def same_place(geo, created):
    """The creation size, and the creation position give or take the frame the window manager adds."""
    return geo[2:] == created[2:] and abs(geo[0] - created[0]) <= 8 and abs(geo[1] - created[1]) <= 32


def run_checks(c, created):
    g = c.game
    # At the creation size the layout is the identity.
    c.click_expect((160, 120), True, "windowed")

    # Alt+Enter: borderless fullscreen over the whole 1280 x 1024 display.
    c.key("alt+Return")
    full = settle(c.window, lambda geo: geo[2:] == (1280, 1024))
    if full != (0, 0, 1280, 1024):
        c.fail("fullscreen geometry %s" % (full,))
    if "_NET_WM_STATE_FULLSCREEN" not in states(c.window):
        c.fail("no fullscreen state: %s" % states(c.window).strip())
    # Factor 1280 / 320 = 4, offset (1024 - 960) / 2 = 32: bars of 1280 x 32 at the top and bottom.
    c.shown(lambda shot: bars(shot, ("1280x32+0+0", "1280x32+0+992"), c.side, c.work, "fullscreen") +
            picture(shot, 4, 0, 32, "fullscreen"), root=True)
    c.click_expect((640, 32 + 480), True, "fullscreen")
    c.click_expect((640, 10), False, "fullscreen bar")

    # Again: back to where and as the window was created.
    c.key("alt+Return")
    back = settle(c.window, lambda geo: same_place(geo, created))
    if not same_place(back, created):
        c.fail("after leaving fullscreen: %s, created as %s" % (back, created))
    if "_NET_WM_STATE_FULLSCREEN" in states(c.window):
        c.fail("still in the fullscreen state after leaving it")
    c.shown(lambda shot: picture(shot, 1, 0, 0, "windowed again"))

    # A maximize by the window manager becomes fullscreen (s.enablemaximizedwindow is 0).
    run("wmctrl", "-i", "-r", c.window, "-b", "add,maximized_vert,maximized_horz")
    full = settle(c.window, lambda geo: geo[2:] == (1280, 1024))
    if full[2:] != (1280, 1024) or "_NET_WM_STATE_FULLSCREEN" not in states(c.window):
        c.fail("a maximize did not give fullscreen: %s %s" % (full, states(c.window).strip()))
    c.key("alt+Return")
    again = settle(c.window, lambda geo: geo == back)
    if again != back:
        c.fail("after leaving the maximize's fullscreen: %s, the first time %s" % (again, back))

    # Sized by hand to 640 x 400: factor 400 / 240, the game 533.33 wide at x 53.33, bars of 53.
    run("xdotool", "windowsize", "--sync", c.window, "640", "400")
    sized = settle(c.window, lambda geo: geo[2:] == (640, 400))
    if sized[2:] != (640, 400):
        c.fail("the window did not take the size 640 x 400: %s" % (sized,))
    else:
        button = lambda shot: [] if solid(shot, "60x60+290+170") == "FFE020" else ["sized: no button in the middle"]
        c.shown(lambda shot: bars(shot, ("53x400+0+0", "53x400+587+0"), c.side, c.work, "sized") + button(shot))
        c.click_expect((320, 200), True, "sized")
        c.click_expect((20, 200), False, "sized side bar")

    # Minimized and back: the picture is still there.
    run("xdotool", "windowminimize", "--sync", c.window)
    time.sleep(0.5)
    if "_NET_WM_STATE_HIDDEN" not in states(c.window):
        c.fail("not minimized: %s" % states(c.window).strip())
    run("wmctrl", "-i", "-a", c.window)
    time.sleep(0.8)
    if "_NET_WM_STATE_HIDDEN" in states(c.window):
        c.fail("still minimized after activating it")
    if geometry(c.window)[2:] == (640, 400):
        c.shown(lambda shot: [] if solid(shot, "60x60+290+170") == "FFE020" else ["the picture was lost"])
    else:
        c.fail("minimized and back at another size: %s" % (geometry(c.window),))

    # The game takes the maximize button: the window stays as it is.
    c.key("t")
    if not g.wait_for("armed"):
        c.fail("T did not arm the window-button handler")
    before = geometry(c.window)
    run("wmctrl", "-i", "-r", c.window, "-b", "add,maximized_vert,maximized_horz")
    if not g.wait_for("maximize taken"):
        c.fail("the maximize did not reach the game's handler")
    after = settle(c.window, lambda geo: geo == before)
    if after != before or "_NET_WM_STATE_FULLSCREEN" in states(c.window):
        c.fail("a maximize the game took changed the window: %s -> %s" % (before, after))


def aspect_checks(engine, source, work, problems):
    """A fixed aspect ratio corrects the height of a window sized wider."""
    folder = os.path.join(work, "aspect")
    shutil.copytree(source, folder)
    with open(os.path.join(folder, "system.ini"), "a", encoding="utf-8") as f:
        f.write("FIXED_ASPECT_RATIO=1\n")
    game = Game(engine, folder, work)
    try:
        if not game.wait_for("ready"):
            problems.append("aspect: the game never logged 'ready'")
            return
        window = find_window(TITLE)
        settle(window, lambda geo: geo[2:] == (GAME_W, GAME_H))
        time.sleep(1.0)  # placed by the window manager, and seen there by a frame
        run("xdotool", "windowsize", "--sync", window, "400", "240")
        got = settle(window, lambda geo: geo[2:] == (400, 300))
        if got[2:] != (400, 300):
            problems.append("aspect: a window sized to 400 x 240 is %d x %d, not 400 x 300" % got[2:])
        time.sleep(1.0)  # the correction must not creep
        if geometry(window)[2:] != got[2:]:
            problems.append("aspect: the window kept changing: %s" % (geometry(window),))
    finally:
        game.stop()


def main():
    engine, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    for tool in ("xdotool", "xprop", "xwininfo", "wmctrl", "openbox", "import", "compare"):
        if not shutil.which(tool):
            print("missing tool: " + tool)
            return 1
    problems = []
    stderr = ""
    seen = []
    with tempfile.TemporaryDirectory() as work:
        wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, HOME=work))
        try:
            deadline = time.monotonic() + 10
            while run("wmctrl", "-m").returncode != 0 and time.monotonic() < deadline:
                time.sleep(0.2)
            folder = os.path.join(work, "game")
            shutil.copytree(source, folder)
            # An opaque 7 x 5 pattern: neither bar size is a multiple of it.
            side = os.path.join(folder, "side.png")
            run("convert", "-size", "7x5", "gradient:#ff0000-#00ff00", "-fill", "#0000ff", "-draw", "point 3,2",
                "-alpha", "off", "-depth", "8", "PNG24:" + side, check=True)
            game = Game(engine, folder, work)
            try:
                if not game.wait_for("ready"):
                    problems.append("the game never logged 'ready'")
                else:
                    window = find_window(TITLE)
                    if not window:
                        problems.append("no window titled %r appeared" % TITLE)
                    else:
                        created = settle(window, lambda geo: geo[2:] == (GAME_W, GAME_H))
                        if created[2:] != (GAME_W, GAME_H):
                            problems.append("created as %s" % (created,))
                        checks = Checks(game, window, work, side)
                        run_checks(checks, created)
                        problems += checks.problems
            finally:
                stderr = game.stop()
                seen = game.seen
            aspect_checks(engine, source, work, problems)
        finally:
            wm.terminate()
            wm.wait()
    if problems:
        for problem in problems:
            print("FAIL: " + problem)
        print("log: %r" % seen)
        if stderr.strip():
            print("stderr:\n" + stderr.strip())
        return 1
    print("window mode checks passed (%s)" % os.environ.get("KAVELIN_RENDERER", "default renderer"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
