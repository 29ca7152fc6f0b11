#!/usr/bin/python3
"""Starts the real Tweelo program where no display can be reached: it must say so in one line
and exit with status 1, without aborting (an abort may leave a core file in the deck folder)
and without writing anything.

    python3 no_display.py --tweelo PATH
"""

import argparse
import os
import subprocess
import sys
import tempfile

LINE = "Tweelo kan geen venster openen: er is geen beeldscherm bereikbaar ({})."


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tweelo", required=True)
    args = parser.parse_args()

    failed = 0
    with tempfile.TemporaryDirectory(prefix="tweelo-no-display-") as root:
        dead = os.path.join(root, "no-server-here:0")  # a socket path that nothing serves
        # name, the display variables, what the line says of them
        cases = [
            ("no_display_variable", {}, "DISPLAY is niet gezet"),
            ("display_that_is_not_there", {"DISPLAY": dead}, f'DISPLAY="{dead}"'),
            ("platform_chosen_without_display", {"QT_QPA_PLATFORM": "xcb"},
             'DISPLAY is niet gezet, QT_QPA_PLATFORM="xcb"'),
        ]
        for name, variables, said in cases:
            deck = os.path.join(root, name)
            os.makedirs(deck)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            env.update(variables)
            try:
                result = subprocess.run([os.path.abspath(args.tweelo)], cwd=deck, env=env,
                                        capture_output=True, text=True, timeout=30)
                problems = []
                if result.returncode != 1:
                    problems.append(f"exit status {result.returncode}, not 1")
                if result.stderr != LINE.format(said) + "\n":
                    problems.append(f"wrote {result.stderr!r}")
                if os.listdir(deck):
                    problems.append(f"left {os.listdir(deck)} in the deck folder")
            except subprocess.TimeoutExpired:
                problems = ["still running after 30 s"]
            if problems:
                failed += 1
                print(f"FAIL {name}: {'; '.join(problems)}")
            else:
                print(f"PASS {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
