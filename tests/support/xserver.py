"""An X server of a test's own (Xvfb) on a free display.

Tests run side by side, and an X server that another test is taking down can still hold or
free a display number while ours starts; a server that said its number but takes no client,
or is not ours, is stopped and another started.
"""

import os
import re
import select
import subprocess
import time

SCREEN = (1280, 1024)
ATTEMPTS = 3


def _read_number(read_end, seconds):
    """The display number Xvfb writes once it takes clients (it may come in pieces)."""
    number = b""
    deadline = time.monotonic() + seconds
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            return None
        number += chunk
    return number.decode().strip()


def _serves(xvfb, number, size):
    """Whether our server is alive, holds the display's lock and answers a client."""
    if xvfb.poll() is not None:
        return False
    try:
        with open(f"/tmp/.X{number}-lock") as f:
            if int(f.read().strip()) != xvfb.pid:
                return False
    except (OSError, ValueError):
        pass  # no lock file to compare with: the client below decides
    answer = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                            env=dict(os.environ, DISPLAY=f":{number}"), timeout=10)
    return answer.returncode == 0 and answer.stdout.split() == [str(v) for v in size]


def _stop(xvfb):
    xvfb.kill()
    xvfb.wait()


def _start_server(command, size, env=None):
    """Starts an X server `command` that tells its display number on a descriptor given after
    -displayfd. Returns the server and its display (":N"), or None when no server came up in
    ATTEMPTS tries."""
    for _ in range(ATTEMPTS):
        read_end, write_end = os.pipe()
        server = subprocess.Popen([command[0], "-displayfd", str(write_end), *command[1:]],
                                  pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            number = _read_number(read_end, 10)
        finally:
            os.close(read_end)
        if number is not None and _serves(server, number, size):
            return server, f":{number}"
        _stop(server)
        time.sleep(0.5)
    return None


def start_xvfb(size=SCREEN):
    """Starts Xvfb on a free display. Returns the server and its display (":N"), or None when
    no server came up in ATTEMPTS tries."""
    # -noreset: by default the server resets when its last client leaves, and a client still
    # setting up its connection then (the game starting while xdotool polls) is dropped:
    # "could not connect to display".
    return _start_server(["Xvfb", "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp",
                          "-noreset"], size)


def stop_xvfb(xvfb):
    xvfb.terminate()
    xvfb.wait()


def start_xephyr(display, heads, size=SCREEN):
    """Starts Xephyr inside the X server `display`, with `heads` screens of `size` side by side
    joined by Xinerama: RandR there knows the first head only. (Xvfb's own +xinerama puts every
    head at 0,0.) Returns the server and its display, or None as start_xvfb does."""
    screens = [argument for _ in range(heads) for argument in ("-screen", f"{size[0]}x{size[1]}")]
    return _start_server(["Xephyr", *screens, "+xinerama", "-nolisten", "tcp", "-noreset"], size,
                         env=dict(os.environ, DISPLAY=display))


def start_weston(display, size, runtime_dir, log_path):
    """Starts weston with XWayland, its screen of `size` drawn in a window at the top-left of
    the X server `display`. Returns the compositor, its Wayland socket (a full path, so that
    another XDG_RUNTIME_DIR does not hide it) and XWayland's display, or None when it did not
    come up in time."""
    # Not headless: without a screen weston has no pointer or keyboard, and XWayland (22.1)
    # then crashes at the first click sent to it.
    socket = os.path.join(runtime_dir, "wayland-tweelo")
    with open(log_path, "w") as log:
        # No idle time: the screen would be locked after five minutes without input.
        weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman",
                                   f"--width={size[0]}", f"--height={size[1]}", "--xwayland",
                                   f"--socket={os.path.basename(socket)}", "--idle-time=0",
                                   "--no-config"],
                                  env=dict(os.environ, DISPLAY=display,
                                           XDG_RUNTIME_DIR=runtime_dir),
                                  stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and weston.poll() is None:
        with open(log_path, errors="replace") as log:
            found = re.search(r"xserver listening on display (:\d+)", log.read())
        if found and os.path.exists(socket):
            return weston, socket, found.group(1)
        time.sleep(0.05)
    stop_weston(weston)
    return None


def stop_weston(weston):
    """Stops weston, and with it XWayland and its own clients."""
    weston.terminate()
    try:
        weston.wait(10)
    except subprocess.TimeoutExpired:
        weston.kill()
        weston.wait()
