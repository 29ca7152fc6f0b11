#!/usr/bin/python3
"""Starts the real Tweelo program in decks made to take it over, hang it or exhaust it.

A deck is a folder that anyone can hand a player, and the game runs inside it. Each row of the
table below makes such a deck, starts the program there under an X server of its own (Xvfb),
and waits for what a player must see: the main window, or the error box (found by its caption
through xdotool). The program must get there within the row's processor time and stay within
its memory (peak resident size), both counted on top of what a plain deck costs in the same run,
so that a sanitizer build moves the baseline and not the verdict. Processor time (user and
system) rather than time on the clock: the machines that run the tests are shared, and a
program that hangs without working is stopped by LIMIT_SECONDS.

    /usr/bin/python3 hostile_decks.py --tweelo PATH --card small.jpg --cc cc [-k WORD]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import start_xvfb, stop_xvfb  # noqa: E402

CAPTION = "Tweelo"  # the error box: the application title
MAIN_CAPTION = "Tweelo ?"
SCREEN = (1280, 1024)
LIMIT_SECONDS = 60  # a run that gets nowhere fails here
MEGABYTE = 1024 * 1024

ARGS = None
XVFB = None  # our X server, to tell a program's failure from the server's


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def xdotool(*arguments):
    result = subprocess.run(["xdotool", *map(str, arguments)], capture_output=True, text=True)
    return result.stdout.split()


# --------------------------------------------------------------------------------------------
# Decks


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def plain_deck(folder, lines=None):
    """Twelve cards on one small JPEG, and its back; `lines` replaces the card list."""
    with open(ARGS.card, "rb") as f:
        card = f.read()
    write(os.path.join(folder, "kaart.jpg"), card)
    write(os.path.join(folder, "plaatjes", "achterkant.jpg"), card)
    if lines is None:
        lines = [line for k in range(12) for line in (f"Kaart{k // 2}".encode(), b"kaart.jpg")]
    write(os.path.join(folder, "plaatjes.txt"), b"\n".join(lines) + b"\n")


def marker_library(folder, marker):
    """A libjpeg.so.62 whose constructor leaves `marker` behind: it runs only if the program
    loads it. It defines every jpeg_ function the program imports, so that a program that
    did load it would get as far as its constructors."""
    imported = subprocess.run(["nm", "-D", "--undefined-only", ARGS.tweelo],
                              capture_output=True, text=True, check=True).stdout
    names = sorted({word.split("@")[0] for word in imported.split() if word.startswith("jpeg_")})
    check(names, "the program imports nothing from libjpeg: the marker proves nothing")
    source = os.path.join(folder, "..", "marker.c")
    with open(source, "w") as f:
        f.write("#include <fcntl.h>\n#include <unistd.h>\n")
        f.write("__attribute__((constructor)) static void mark(void) {\n")
        f.write(f'    int fd = open("{marker}", O_WRONLY | O_CREAT, 0600);\n')
        f.write("    if (fd >= 0) close(fd);\n}\n")
        for name in names:
            f.write(f"void {name}(void) {{}}\n")
    library = os.path.join(folder, "libjpeg.so.62")
    subprocess.run([ARGS.cc, "-shared", "-fPIC", "-Wl,-soname,libjpeg.so.62", "-o", library,
                    source], check=True, capture_output=True)
    # The marker itself works: a program made to load the library leaves it.
    subprocess.run(["/bin/true"], env=dict(os.environ, LD_PRELOAD=library), check=True)
    check(os.path.exists(marker), "the marker library leaves no marker even when loaded")
    os.remove(marker)
    return library


# --------------------------------------------------------------------------------------------
# Running the program


class Run:
    """The program started in a deck, watched until it shows `expected` or fails."""

    def __init__(self, deck, env=None):
        self.log_path = os.path.join(deck, "..", "stderr.txt")
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [ARGS.tweelo], cwd=deck, stdout=subprocess.DEVNULL, stderr=log,
                env=dict(os.environ, QT_QPA_PLATFORM="xcb",
                         DBUS_SESSION_BUS_ADDRESS="disabled:", **(env or {})))
        self.started = time.monotonic()
        self.peak = 0
        self.worked = 0.0

    def cpu(self):
        try:
            with open(f"/proc/{self.process.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return 0.0

    def memory(self, field):
        try:
            with open(f"/proc/{self.process.pid}/status") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        return int(line.split()[1]) * 1024
        except OSError:
            pass
        return 0

    def wait_for(self, caption, seconds, megabytes):
        """The window with `caption` once it shows; fails beyond the limits of processor
        seconds and megabytes."""
        while True:
            elapsed = time.monotonic() - self.started
            self.peak = max(self.peak, self.memory("VmHWM"))
            self.worked = self.cpu()
            check(self.process.poll() is None,
                  f"the program ended with status {self.process.returncode} "
                  f"(the X server {'has ended' if XVFB.poll() is not None else 'runs'}): "
                  f"{self.log()}")
            check(self.peak <= megabytes * MEGABYTE,
                  f"holds {self.peak / MEGABYTE:.0f} MB after {elapsed:.1f} s, "
                  f"more than {megabytes:.0f} MB")
            check(self.worked <= seconds and elapsed <= LIMIT_SECONDS,
                  f"no window \"{caption}\" after {self.worked:.1f} s of work "
                  f"({elapsed:.1f} s), more than {seconds:.1f} s")
            windows = xdotool("search", "--onlyvisible", "--pid", self.process.pid,
                              "--name", f"^{caption.replace('?', '.')}$")
            if windows:
                return windows[0]
            time.sleep(0.02)

    def geometry(self, window):
        values = {}
        for line in subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                   capture_output=True, text=True).stdout.splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read().strip()[-2000:]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


# --------------------------------------------------------------------------------------------
# The hostile decks


def marker_in_the_deck(folder):
    marker = os.path.join(folder, "..", "marker-was-loaded")
    plain_deck(folder)
    marker_library(folder, marker)
    # The loader's own account of where it looked, beside the marker.
    env = {"LD_DEBUG": "libs"}

    def after(run):
        check(not os.path.exists(marker), "the libjpeg.so.62 in the deck folder was loaded")
        tried = [line.split("trying file=")[1] for line in run.log().splitlines()
                 if "trying file=" in line]
        relative = [path for path in tried if not path.startswith("/")]
        check(not relative, f"libraries looked for in the working directory: {relative[:5]}")

    return env, after


def first_path(path):
    """A deck whose first card names `path`."""
    def make(folder):
        plain_deck(folder, [b"Kaart", path] + [b"Kaart", b"kaart.jpg"] * 11)
        return None, None
    return make


WORDS = b"woord " * 166666  # a megabyte of words: wrapped, a box taller than any screen


def card_list_is(target):
    def make(folder):
        plain_deck(folder)
        os.remove(os.path.join(folder, "plaatjes.txt"))
        os.symlink(target, os.path.join(folder, "plaatjes.txt"))
        return None, None
    return make


def sparse_card_list(folder):
    plain_deck(folder)
    with open(os.path.join(folder, "plaatjes.txt"), "wb") as f:
        f.truncate(2 * 1024 * MEGABYTE)
    return None, None


def big_jpeg(path, size, mark=0):
    """The small card declaring 30000x30000 pixels, `size` bytes long: zeros follow its data
    (a sparse file, so no disk is used), and `mark` is written among them."""
    with open(ARGS.card, "rb") as f:
        card = bytearray(f.read())
    frame = card.index(b"\xff\xc0")  # baseline frame header: length, precision, height, width
    card[frame + 5:frame + 9] = (30000).to_bytes(2, "big") * 2
    with open(path, "wb") as f:
        f.write(card[:-2])
        f.write(mark.to_bytes(4, "big"))
        f.seek(size - 2)
        f.write(b"\xff\xd9")


def twelve_cards_on(files):
    def make(folder):
        names = [f"groot{k % files}.jpg".encode() for k in range(12)]
        plain_deck(folder, [line for name in names for line in (b"Kaart", name)])
        for k in range(files):
            big_jpeg(os.path.join(folder, f"groot{k}.jpg"), 255 * MEGABYTE if files == 1
                     else 200 * MEGABYTE, mark=k)
        return None, None
    return make


# name, what the deck holds, the window that must show, the processor seconds and megabytes
# that the program may take beyond a plain deck's start.
CASES = [
    ("marker_library", marker_in_the_deck, MAIN_CAPTION, 5, 32),
    ("megabyte_path", first_path(b"/" + WORDS + b".jpg"), CAPTION, 1, 32),
    ("megabyte_extension", first_path(b"kaart." + WORDS), CAPTION, 1, 32),
    ("card_list_is_dev_zero", card_list_is("/dev/zero"), CAPTION, 1, 32),
    ("card_list_of_two_sparse_gigabytes", sparse_card_list, CAPTION, 1, 32),
    # Held once; each card still reads the whole file.
    ("twelve_cards_on_one_big_jpeg", twelve_cards_on(1), MAIN_CAPTION, 5, 300),
    # The deck's budget (512 MiB) ends it at the third file with "Out of memory.".
    ("twelve_big_jpegs_each_its_own", twelve_cards_on(12), CAPTION, 5, 500),
]


def run_case(root, name, make, caption, seconds, megabytes, baseline):
    folder = os.path.join(root, name, "deck")
    os.makedirs(folder)
    env, after = make(folder)
    run = Run(folder, env)
    try:
        try:
            window = run.wait_for(caption, baseline[0] + seconds,
                                  baseline[1] / MEGABYTE + megabytes)
        except Failure:
            if after:
                after(run)  # the cause, when it can tell
            raise
        if caption == CAPTION:
            x, y, width, height = run.geometry(window)
            check(0 <= x and 0 <= y and x + width <= SCREEN[0] and y + height <= SCREEN[1],
                  f"the box ({width}x{height} at {x},{y}) does not fit the screen")
        if after:
            after(run)
        return run.worked, time.monotonic() - run.started, run.peak
    finally:
        run.close()


def run_cases():
    root = tempfile.mkdtemp(prefix="tweelo-hostile-")
    failed = 0
    try:
        # The plain deck once, to learn what a start costs on this machine in this build.
        folder = os.path.join(root, "plain", "deck")
        os.makedirs(folder)
        plain_deck(folder)
        run = Run(folder)
        try:
            run.wait_for(MAIN_CAPTION, LIMIT_SECONDS, 4096)
            time.sleep(0.3)  # the first paint and settling
            baseline = (run.cpu(), run.memory("VmHWM"))
        finally:
            run.close()
        print(f"plain deck: window after {baseline[0]:.2f} s of work, "
              f"{baseline[1] / MEGABYTE:.0f} MB", flush=True)
        for name, make, caption, seconds, megabytes in CASES:
            if ARGS.k and not any(k in name for k in ARGS.k):
                continue
            try:
                worked, elapsed, peak = run_case(root, name, make, caption, seconds, megabytes,
                                                 baseline)
                print(f"PASS {name}: {worked:.2f} s of work ({elapsed:.2f} s), "
                      f"{peak / MEGABYTE:.0f} MB", flush=True)
            except Failure as error:
                failed += 1
                print(f"FAIL {name}: {error}", flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failed else 0


def with_own_display():
    global XVFB
    started = start_xvfb(SCREEN)
    if started is None:
        print("Xvfb did not start")
        return 1
    XVFB, os.environ["DISPLAY"] = started
    try:
        return run_cases()
    finally:
        stop_xvfb(XVFB)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tweelo", required=True, help="the Tweelo program")
    parser.add_argument("--card", required=True, help="a small JPEG for the plain cards")
    parser.add_argument("--cc", required=True, help="a C compiler for the marker library")
    parser.add_argument("-k", action="append", help="run only cases whose name has this")
    ARGS = parser.parse_args()
    ARGS.tweelo = os.path.abspath(ARGS.tweelo)
    ARGS.card = os.path.abspath(ARGS.card)
    signal.signal(signal.SIGALRM, lambda *_: sys.exit("the run took too long"))
    signal.alarm(600)
    return with_own_display()


if __name__ == "__main__":
    sys.exit(main())
