#!/usr/bin/python3
"""Launches each installed desktop entry as a desktop does (GLib's `gio launch`), under a PATH
that holds neither /usr/games nor the prefix, and checks that the program it names runs: the
game in its deck, the Kaartenmaker, and the game again through "Open with" on a deck folder.

    check-desktop-launch.py PREFIX BINDIR DATADIR DECKDIR
"""

import os
import subprocess
import sys
import tempfile
import time
import uuid

SECONDS = 20


class Failure(Exception):
    pass


def marked(mark):
    """The processes whose environment holds `mark`: those this check started."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def launch(entry, arguments, program, folder, env, work):
    """Launches `entry` with `arguments`; `program` must then run, in `folder` if given."""
    mark = str(uuid.uuid4())
    env = dict(env, TWEELO_LAUNCH_CHECK=mark)
    mark = f"TWEELO_LAUNCH_CHECK={mark}".encode()
    try:
        # Not through a pipe: the program inherits it and would hold it open.
        with open(os.path.join(work, "gio.log"), "w+") as log:
            launcher = subprocess.run(["gio", "launch", entry] + arguments, env=env, cwd="/",
                                      stdout=subprocess.DEVNULL, stderr=log, timeout=SECONDS)
            if launcher.returncode != 0:
                log.seek(0)
                raise Failure(f"gio launch {os.path.basename(entry)}: {log.read().strip()}")
        deadline = time.monotonic() + SECONDS
        while True:
            for pid in marked(mark):
                try:
                    exe = os.readlink(f"/proc/{pid}/exe")
                    cwd = os.readlink(f"/proc/{pid}/cwd")
                except OSError:
                    continue
                if exe == os.path.realpath(program) and (
                        folder is None or cwd == os.path.realpath(folder)):
                    return
            if time.monotonic() > deadline:
                raise Failure(f"{os.path.basename(entry)} did not start {program}"
                              + (f" in {folder}" if folder else ""))
            time.sleep(0.05)
    finally:
        for pid in marked(mark):
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    prefix, bindir, datadir, deckdir = sys.argv[1:]
    prefix = os.path.abspath(prefix)
    programs = os.path.join(prefix, bindir)
    applications = os.path.join(prefix, datadir, "applications")
    deck = os.path.join(prefix, deckdir)
    with tempfile.TemporaryDirectory(prefix="tweelo-launch-") as home:
        # No display and no session bus: the programs need neither to start.
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": home,
               "QT_QPA_PLATFORM": "offscreen", "DBUS_SESSION_BUS_ADDRESS": "disabled:"}
        cases = [
            ("nl.tweelo.Tweelo.desktop", [], "Tweelo", deck),
            ("nl.tweelo.Kaartenmaker.desktop", [], "tweelo-kaartenmaker", None),
            # tweelo-kaarten becomes the game in the folder.
            ("nl.tweelo.TweeloMap.desktop", [deck], "Tweelo", deck),
        ]
        try:
            for entry, arguments, program, folder in cases:
                launch(os.path.join(applications, entry), arguments,
                       os.path.join(programs, program), folder, env, home)
                print(f"{entry}: {program} runs")
        except Failure as failure:
            sys.exit(f"FAIL: {failure}")


if __name__ == "__main__":
    main()
