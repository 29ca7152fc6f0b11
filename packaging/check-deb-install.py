#!/usr/bin/python3
"""Installs the Debian package into a folder of its own and starts the game from there as its
menu entry does: the program that the entry's Exec= names, in the folder that its Path= names,
both looked up inside that folder. Passes when the window shows twelve card backs, the
installed deck's own back picture in every cell.

    check-deb-install.py tweelo_VERSION_ARCH.deb
"""

import os
import shlex
import subprocess
import sys
import tempfile
import time

# The window's layout and a private X server, as the end-to-end test of the game has them.
TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path[:0] = [os.path.join(TESTS, "e2e"), os.path.join(TESTS, "support")]
from tweelo_e2e import CELL_SIZE, CLIENT_SIZE, cell_rect  # noqa: E402
from xserver import start_xvfb  # noqa: E402

ENTRY = "usr/share/applications/nl.tweelo.Tweelo.desktop"
# The card back is a JPEG: the game decodes it with the floating-point IDCT and block
# smoothing, ImageMagick with its defaults, so the two differ by a rounding here and there
# (0.04 measured). An empty cell, where the table shows through, differs by about 63.
BACK_TOLERANCE = 2  # mean absolute difference per channel, 0..255
SECONDS = 30


class Failure(Exception):
    pass


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs).stdout


def desktop_entry(root):
    values = {}
    group = None
    with open(os.path.join(root, ENTRY), encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                values[key] = value
    return values


def in_root(root, path):
    if not os.path.isabs(path):
        raise Failure(f"the menu entry names {path!r}, not a path in the package")
    return os.path.join(root, path.lstrip("/"))


def rgb(command, size):
    pixels = run(*command, "-depth", "8", "rgb:-")
    if len(pixels) != size[0] * size[1] * 3:
        raise Failure(f"{command}: {len(pixels)} bytes, not {size[0]}x{size[1]} pixels")
    return pixels


def cell_difference(screen, back, k):
    """Mean absolute difference between cell k on the screen and the back picture."""
    x0, y0, w, h = cell_rect(k)
    total = 0
    for y in range(h):
        start = ((y0 + y) * CLIENT_SIZE[0] + x0) * 3
        shown = screen[start:start + w * 3]
        total += sum(abs(p - q) for p, q in zip(shown, back[y * w * 3:(y + 1) * w * 3]))
    return total / (w * h * 3)


def wait_window(game, env, log):
    deadline = time.monotonic() + SECONDS
    while True:
        if game.poll() is not None:
            log.seek(0)
            raise Failure(f"the program ended with {game.returncode}:\n{log.read()}")
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(game.pid), "--name", "^Tweelo [?]$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            shell = run("xdotool", "getwindowgeometry", "--shell", found[0], env=env, text=True)
            geometry = dict(line.split("=", 1) for line in shell.split())
            return int(geometry["X"]), int(geometry["Y"])
        if time.monotonic() > deadline:
            raise Failure("the main window did not show")
        time.sleep(0.05)


def play(root, work):
    entry = desktop_entry(root)
    command = shlex.split(entry["Exec"])
    program, deck = in_root(root, command[0]), in_root(root, entry["Path"])
    if not os.access(program, os.X_OK):
        raise Failure(f"{command[0]} is not an installed program")
    back = rgb(["convert", os.path.join(deck, "plaatjes", "achterkant.jpg")],
               (CELL_SIZE, CELL_SIZE))

    started = start_xvfb()
    if started is None:
        raise Failure("Xvfb did not start")
    xvfb, display = started
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    # No session bus: the game needs none, and Qt would otherwise start one of its own.
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               DBUS_SESSION_BUS_ADDRESS="disabled:", XDG_RUNTIME_DIR=runtime)
    log = open(os.path.join(work, "tweelo.log"), "w+")
    game = subprocess.Popen([program] + command[1:], cwd=deck, env=env,
                            stdout=log, stderr=subprocess.STDOUT)
    try:
        x, y = wait_window(game, env, log)
        crop = f"{CLIENT_SIZE[0]}x{CLIENT_SIZE[1]}+{x}+{y}"
        # The cells are painted after the window first shows: look until they are all backs.
        deadline = time.monotonic() + SECONDS
        while True:
            screen = rgb(["import", "-display", display, "-window", "root", "-crop", crop],
                         CLIENT_SIZE)
            differences = [cell_difference(screen, back, k) for k in range(1, 13)]
            if max(differences) < BACK_TOLERANCE:
                print("twelve backs, mean differences " +
                      " ".join(f"{d:.2f}" for d in differences))
                return
            if time.monotonic() > deadline:
                log.seek(0)
                raise Failure("the cells are not all the card back; mean differences " +
                              " ".join(f"{d:.1f}" for d in differences) +
                              f" (tolerance {BACK_TOLERANCE})\n{log.read()}")
            time.sleep(0.1)
    finally:
        for process in (game, xvfb):
            process.kill()
            process.wait()
        log.close()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory(prefix="tweelo-deb-") as work:
        root = os.path.join(work, "root")
        run("dpkg-deb", "-x", sys.argv[1], root)
        try:
            play(root, work)
        except Failure as failure:
            sys.exit(f"FAIL: {failure}")


if __name__ == "__main__":
    main()
