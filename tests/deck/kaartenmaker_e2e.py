#!/usr/bin/python3
"""From six photos to a game without a terminal, and a deck folder opened with Tweelo.

Runs the real programs under an X server of their own (Xvfb) with a window manager (openbox):

1. Tweelo Kaartenmaker: each of the six slots is given a photo through the file dialog, by
   keyboard as a player can; the folder is typed; "Bewaren" writes the deck; "Spelen" starts
   Tweelo in it, and a card turned up shows the middle of its photo.
2. "Open with" from a file manager: the desktop entry for folders is launched by GLib (as
   Nautilus and other GLib file managers launch it) with the deck folder; Tweelo runs in it.

    /usr/bin/python3 kaartenmaker_e2e.py --bin DIR --entry nl.tweelo.TweeloMap.desktop
                                         [--shots DIR] [--docs docs/kaartenmaker.png]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import start_xvfb, stop_xvfb  # noqa: E402

CELL = 105
CELL_COLUMNS = (144, 296, 440, 584)
CELL_ROWS = (16, 168, 320)
# The photos: a file name, its format by extension, its size and the colour of its middle,
# which the centred square keeps. The edges hold a gradient that the crop partly cuts away.
PHOTOS = [
    ("zon.jpg", "1200x800", "gold"),
    ("zee.png", "600x900", "royalblue"),
    ("gras.bmp", "300x300", "forestgreen"),
    ("kers.gif", "500x200", "crimson"),
    ("wolk.jpg", "80x120", "white"),
    ("pruim.png", "2000x1500", "purple"),
]
WAIT = 20


class Failure(Exception):
    pass


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def wait_for(what, probe, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.1)
    raise Failure(f"waited {seconds} s in vain for {what}")


def window(name):
    def probe():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None
    return wait_for(f"the window {name!r}", probe)


def gone(name):
    def probe():
        return not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                  capture_output=True, text=True).stdout.split()
    wait_for(f"the window {name!r} to close", probe)


def active_is(wid):
    """Waits until `wid` has the keyboard focus."""
    wait_for(f"the window {wid} to be active",
             lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                    text=True).stdout.strip() == wid)


def end_game(pid):
    """Ends a game and waits until its window is gone, so that the next one found is new."""
    os.kill(pid, 15)
    gone("^Tweelo \\?$")


def keys(*names):
    for name in names:
        run("xdotool", "key", "--clearmodifiers", name)
        time.sleep(0.15)


def type_text(text):
    run("xdotool", "type", "--delay", "20", "--clearmodifiers", text)


def shot(path):
    run("import", "-window", "root", path)


def pixel(path, x, y):
    out = run("convert", path, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
              f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]", "info:")
    return tuple(int(v) for v in out.split(","))


def colour(name):
    out = run("convert", "xc:" + name, "-format", "%[fx:int(255*r)],%[fx:int(255*g)],"
              "%[fx:int(255*b)]", "info:")
    return tuple(int(v) for v in out.split(","))


def near(a, b, slack=16):
    return all(abs(x - y) <= slack for x, y in zip(a, b))


def client_origin(wid):
    out = run("xdotool", "getwindowgeometry", "--shell", wid)
    values = dict(line.split("=") for line in out.split())
    return int(values["X"]), int(values["Y"])


def pid_of(wid):
    return int(run("xdotool", "getwindowpid", wid).strip())


def make_photos(folder):
    paths = []
    for name, size, middle in PHOTOS:
        path = os.path.join(folder, name)
        width, height = (int(v) for v in size.split("x"))
        radius = min(width, height) // 3
        run("convert", "-size", size, "gradient:lightpink-teal", "-fill", middle, "-draw",
            f"circle {width // 2},{height // 2} {width // 2},{height // 2 - radius}", path)
        paths.append(path)
    return paths


def maker_to_game(args, work, env, shots):
    photos = make_photos(os.path.join(work, "fotos"))
    deck = os.path.join(work, "Onze klas")
    maker = subprocess.Popen([os.path.join(args.bin, "tweelo-kaartenmaker")], env=env,
                             cwd=work)
    try:
        wid = window("^Tweelo Kaartenmaker$")
        run("xdotool", "windowactivate", "--sync", wid)
        shot(os.path.join(shots, "1-leeg.png"))
        for slot, photo in enumerate(photos):
            # Alt+digit goes to the pair's name; the face before it opens the file dialog.
            keys(f"alt+{slot + 1}", "shift+Tab", "space")
            active_is(window(f"^Kies een foto voor paar {slot + 1}$"))
            type_text(photo)
            keys("Return")
            gone(f"^Kies een foto voor paar {slot + 1}$")
        keys("alt+m")
        type_text(deck)
        shot(os.path.join(shots, "2-zes-fotos.png"))
        keys("alt+b")
        wait_for("the deck", lambda: os.path.exists(os.path.join(deck, "plaatjes.txt")))
        time.sleep(0.5)
        shot(os.path.join(shots, "3-bewaard.png"))
        if args.docs:
            run("import", "-window", wid, args.docs)
        check = subprocess.run([os.path.join(args.bin, "tweelo-kaarten"), "controleer", deck],
                               capture_output=True, text=True, env=env)
        if check.returncode != 0:
            raise Failure("the deck is not right:\n" + check.stdout)

        keys("alt+s")
        game = window("^Tweelo \\?$")
        pid = pid_of(game)
        try:
            if os.path.realpath(f"/proc/{pid}/cwd") != os.path.realpath(deck):
                raise Failure("Tweelo does not run in the deck's folder")
            run("xdotool", "windowactivate", "--sync", game)
            time.sleep(0.5)
            x, y = client_origin(game)
            shot(os.path.join(shots, "4-tweelo.png"))
            # Turn up the top-left card: its middle is one of the six photos' middles.
            run("xdotool", "mousemove", str(x + CELL_COLUMNS[0] + CELL // 2),
                str(y + CELL_ROWS[0] + CELL // 2), "click", "1")
            path = os.path.join(shots, "5-kaart-om.png")
            middles = [colour(middle) for _, _, middle in PHOTOS]
            seen = []

            def turned_up():
                shot(path)
                seen.append(pixel(path, x + CELL_COLUMNS[0] + CELL // 2,
                                  y + CELL_ROWS[0] + CELL // 2))
                return any(near(seen[-1], middle) for middle in middles)
            try:
                wait_for("the card to show a photo's middle", turned_up, seconds=5)
            except Failure:
                raise Failure(f"the card turned up shows {seen[-1]}, no photo's middle")
        finally:
            end_game(pid)
    finally:
        maker.terminate()
        maker.wait(10)
    return deck


def open_with(args, deck, env, shots):
    # As a file manager does: GLib reads the entry and starts its Exec line with the folder.
    # Not through pipes: the game inherits them and would hold them open.
    launcher = subprocess.run(["gio", "launch", args.entry, deck], env=env, cwd="/",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=WAIT)
    if launcher.returncode != 0:
        raise Failure(f"gio launch failed with {launcher.returncode}")
    game = window("^Tweelo \\?$")
    pid = pid_of(game)
    try:
        if os.path.realpath(f"/proc/{pid}/cwd") != os.path.realpath(deck):
            raise Failure("Tweelo opened from the folder does not run in it")
        # The game took no arguments: it was started as itself in the folder.
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            if len(f.read().rstrip(b"\0").split(b"\0")) != 1:
                raise Failure("Tweelo was given arguments")
        time.sleep(0.5)
        if subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tweelo$"],
                          capture_output=True).stdout.split():
            raise Failure("Tweelo shows an error box")
        shot(os.path.join(shots, "6-openen-met-tweelo.png"))
    finally:
        end_game(pid)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of Tweelo and its tools")
    parser.add_argument("--entry", required=True, help="the desktop entry for folders")
    parser.add_argument("--shots", help="where the screenshots go")
    parser.add_argument("--docs", help="where the picture of the saved deck's window goes")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.entry = os.path.abspath(args.entry)
    if args.docs:
        args.docs = os.path.abspath(args.docs)

    work = tempfile.mkdtemp(prefix="kaartenmaker-e2e-")
    os.makedirs(os.path.join(work, "fotos"))
    os.makedirs(os.path.join(work, "home"))
    shots = args.shots or os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    started = start_xvfb()
    if started is None:
        print("Xvfb did not start")
        return 1
    xvfb, display = started
    wm = None
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   DBUS_SESSION_BUS_ADDRESS="disabled:", HOME=os.path.join(work, "home"),
                   XDG_CONFIG_HOME=os.path.join(work, "home", ".config"),
                   XDG_RUNTIME_DIR=work, PATH=args.bin + os.pathsep + os.environ["PATH"])
        os.environ.update(env)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A window manager that runs says so on the root window.
        wait_for("the window manager", lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
            text=True).stdout)
        deck = maker_to_game(args, work, env, shots)
        print("Kaartenmaker: six photos saved, checked and played")
        open_with(args, deck, env, shots)
        print("open with: Tweelo plays the folder's deck")
        print("screenshots in", shots)
        return 0
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print("FAILED:", e, getattr(e, "stderr", "") or "")
        try:
            shot(os.path.join(shots, "failure.png"))
        except Exception:
            pass
        return 1
    finally:
        if wm:
            wm.terminate()
        stop_xvfb(xvfb)
        if not args.shots:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
