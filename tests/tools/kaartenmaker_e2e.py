#!/usr/bin/python3
"""From six photos to a game without a terminal, and a deck folder opened with Tweelo.

Runs the real programs under an X server of their own (Xvfb) with a window manager (openbox):

1. Tweelo Kaartenmaker: each of the six slots is given a photo through the file dialog, by
   keyboard as a player can; two pairs get a word on their second card and one a second photo;
   the folder is typed; "Bewaren" writes the deck; "Spelen" starts Tweelo in it, and the game
   is played to the end, each card told by the face the deck holds for it.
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
from xserver import SCREEN, start_xvfb, stop_xvfb  # noqa: E402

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
# The second cards: a word typed under the photo, or a second photo by its file dialog.
WORDS = {0: "zon", 3: "rode kers"}
SECOND_PHOTOS = {1: ("golf.png", "400x300", "navy")}
WAIT = 20
# Below this difference (see difference()) a cell on the screen shows that picture.
SAME = 12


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


def rgb(path, crop=None):
    """The picture's pixels as bytes, three to a pixel, or of the part `crop` (x, y, w, h)."""
    command = ["convert", path]
    if crop:
        command += ["-crop", "{2}x{3}+{0}+{1}".format(*crop), "+repage"]
    return subprocess.run(command + ["rgb:-"], check=True, capture_output=True).stdout


def difference(a, b):
    """The mean difference per channel of two cards, from a sample of pixels away from the
    corners, which the game rounds off."""
    if len(a) != len(b) or len(a) != CELL * CELL * 3:
        return 255
    samples = [3 * (y * CELL + x) for y in range(10, CELL - 10, 5) for x in range(10, CELL - 10, 5)]
    return sum(abs(a[i + c] - b[i + c]) for i in samples for c in range(3)) / (3 * len(samples))


def client_origin(wid):
    """Where the window's client area is on the screen, inside the window manager's frame."""
    out = run("xwininfo", "-id", wid)
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


def pid_of(wid):
    return int(run("xdotool", "getwindowpid", wid).strip())


def make_photos(folder, photos=PHOTOS):
    paths = []
    for name, size, middle in photos:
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
        # Tab goes from a pair's name to its second card, and on to the word under it.
        for slot, word in WORDS.items():
            keys(f"alt+{slot + 1}", "Tab", "Tab")
            type_text(word)
        for slot, (name, size, middle) in SECOND_PHOTOS.items():
            photo, = make_photos(os.path.join(work, "fotos"), [(name, size, middle)])
            keys(f"alt+{slot + 1}", "Tab", "space")
            title = f"^Kies een foto voor de tweede kaart van paar {slot + 1}$"
            active_is(window(title))
            type_text(photo)
            keys("Return")
            gone(title)
        keys("alt+m")
        type_text(deck)
        shot(os.path.join(shots, "2-zes-fotos.png"))
        keys("alt+b")
        wait_for("the deck", lambda: os.path.exists(os.path.join(deck, "plaatjes.txt")))
        # The maker draws its verdict on the deck after the deck is in place; without an
        # accessibility bus nothing tells from outside when: the picture waits a moment.
        time.sleep(0.5)
        shot(os.path.join(shots, "3-bewaard.png"))
        if args.docs:
            run("import", "-window", wid, args.docs)
        check = subprocess.run([os.path.join(args.bin, "tweelo-kaarten"), "controleer", deck],
                               capture_output=True, text=True, env=env)
        if check.returncode != 0 or "In orde" not in check.stdout:
            raise Failure("the deck is not right:\n" + check.stdout)
        faces = deck_faces(deck)
        for slot in list(WORDS) + list(SECOND_PHOTOS):
            if len(faces_of(faces, slot)) != 2:
                raise Failure(f"pair {slot + 1} does not have two faces in the card list")

        keys("alt+s")
        game = window("^Tweelo \\?$")
        pid = pid_of(game)
        try:
            if os.path.realpath(f"/proc/{pid}/cwd") != os.path.realpath(deck):
                raise Failure("Tweelo does not run in the deck's folder")
            run("xdotool", "windowactivate", "--sync", game)
            origin = dealt(game, deck, os.path.join(shots, "4-tweelo.png"))
            play_to_the_end(game, origin, faces, backs(deck), shots)
        finally:
            end_game(pid)
    finally:
        maker.terminate()
        maker.wait(10)
    return deck


def deck_faces(deck):
    """Each face the card list names, with the name of its pair and its pixels."""
    with open(os.path.join(deck, "plaatjes.txt"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    faces = {}
    for name, path in zip(lines[0:24:2], lines[1:24:2]):
        faces[path] = (name, rgb(os.path.join(deck, path)))
    return faces


def faces_of(faces, slot):
    """The faces of the pair made in slot `slot`: its own file, and its second if it has one."""
    return [path for path in faces
            if path in (f"plaatjes/kaart{slot + 1}.jpg", f"plaatjes/kaart{slot + 1}b.jpg")]


def backs(deck):
    return rgb(os.path.join(deck, "plaatjes", "achterkant.jpg"))


def show_backs(cards, origin, back, path):
    shot(path)
    screen = rgb(path)

    def cell(k):
        x, y = cell_of(k, origin)
        rows = (3 * ((y + row) * SCREEN[0] + x) for row in range(CELL))
        return b"".join(screen[start:start + 3 * CELL] for start in rows)
    return all(difference(cell(k), back) < SAME for k in cards)


def dealt(game, deck, path):
    """Waits until the game shows the deck's back on every card; returns where its client
    area is. The window's place is read again each time: the window manager may still move
    it."""
    back = backs(deck)

    def probe():
        origin = client_origin(game)
        return origin if show_backs(range(12), origin, back, path) else None
    return wait_for("the game to deal the deck's backs", probe)


def cell_of(k, origin):
    row, column = divmod(k, 4)
    return origin[0] + CELL_COLUMNS[column], origin[1] + CELL_ROWS[row]


def turn_up(k, origin, faces, shots):
    """Clicks card k and returns the name of the pair whose face it shows, and the face."""
    x, y = cell_of(k, origin)
    run("xdotool", "mousemove", str(x + CELL // 2), str(y + CELL // 2), "click", "1")
    path = os.path.join(shots, "5-kaart-om.png")

    def shown():
        # A box that opens over the card is moved off the game first.
        for box in boxes():
            run("xdotool", "windowmove", "--sync", box, "900", "850")
        shot(path)
        cell = rgb(path, (x, y, CELL, CELL))
        best = min(faces, key=lambda face: difference(cell, faces[face][1]))
        differences.append(difference(cell, faces[best][1]))
        return (faces[best][0], best) if differences[-1] < SAME else None
    differences = []
    try:
        return wait_for(f"card {k + 1} to show one of the deck's faces", shown, seconds=5)
    except Failure:
        raise Failure(f"card {k + 1} at {x},{y} shows no face of the deck (off by "
                      f"{differences[-1]:.0f})")


def boxes():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tweelo$"],
                          capture_output=True, text=True).stdout.split()


def dismiss_box():
    box = wait_for("a box of the game", lambda: (boxes() or [None])[0], seconds=5)
    run("xdotool", "windowactivate", "--sync", box)
    active_is(box)
    keys("Return")
    wait_for("the box to close", lambda: box not in boxes(), seconds=5)


def play_to_the_end(game, origin, faces, back, shots):
    """A whole game as a player with a perfect memory plays it: every face is told by the
    deck's own picture of it, so a card of a word is known for the pair of its photo."""
    known = {}  # card -> the name of its pair
    found = set()
    faces_seen = set()
    turns = 0
    while len(found) < 12:
        if turns > 12:
            raise Failure("the game does not end")
        hidden = [k for k in range(12) if k not in found]
        pair = next(((a, b) for a in hidden for b in hidden
                     if a < b and a in known and known.get(b) == known[a]), None)
        a = pair[0] if pair else next(k for k in hidden if k not in known)
        known[a], face = turn_up(a, origin, faces, shots)
        faces_seen.add(face)
        if pair:
            b = pair[1]
        else:
            b = next((k for k in hidden if k != a and known.get(k) == known[a]), None)
            if b is None:
                b = next(k for k in hidden if k != a and k not in known)
        known[b], face = turn_up(b, origin, faces, shots)
        faces_seen.add(face)
        dismiss_box()
        if known[a] == known[b]:
            found.update((a, b))
        else:
            # Two cards of different pairs turn back once their box is closed.
            path = os.path.join(shots, "5-kaarten-terug.png")
            wait_for(f"cards {a + 1} and {b + 1} to turn back",
                     lambda: show_backs((a, b), origin, back, path), seconds=5)
        turns += 1
    # The game says it is won, and in how many turns.
    dismiss_box()
    dismiss_box()
    if faces_seen != set(faces):
        raise Failure(f"faces never shown: {set(faces) - faces_seen}")
    shot(os.path.join(shots, "5-gewonnen.png"))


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
        dealt(game, deck, os.path.join(shots, "6-openen-met-tweelo.png"))
        if subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tweelo$"],
                          capture_output=True).stdout.split():
            raise Failure("Tweelo shows an error box")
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
        print("Kaartenmaker: six photos, two words and a second photo saved, checked and "
              "played to the end")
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
