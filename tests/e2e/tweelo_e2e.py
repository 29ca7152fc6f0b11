#!/usr/bin/python3
"""Plays the real Tweelo program as a player would.

Each case starts the program in a deck folder made for it, under an X server of its own
(Xvfb) inside a D-Bus session of its own with the accessibility bus running. Clicks and keys
go in through xdotool at the window's coordinates; which picture a cell shows is read from
screenshots; the caption, text, icon and buttons of every box are read through AT-SPI.

    /usr/bin/python3 tweelo_e2e.py --tweelo PATH --background achtergrond.jpg [-k WORD]

With --weston the cases play on a Wayland desktop instead: weston with XWayland, drawn inside
the Xvfb server.
With --xinerama the two-head cases play instead: Xephyr with two heads joined by Xinerama,
drawn inside the Xvfb server.

Needs Debian's python3-pyatspi, so run it with /usr/bin/python3.
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xserver import start_weston, start_xephyr, start_xvfb, stop_weston, stop_xvfb  # noqa: E402

# The window as the program lays it out: client size, card cells and buttons.
CLIENT_SIZE = (717, 446)
CELL_SIZE = 105
CELL_COLUMNS = (144, 296, 440, 584)
CELL_ROWS = (16, 168, 320)
DEAL_AGAIN = (24, 16, 89, 33)
STOP = (24, 392, 89, 33)

CAPTION = "Tweelo"
MAIN_CAPTION = "Tweelo ?"
OLE = "Oléééééé!"
JAMMER = "Jammer, maar helaas!"
WON = "Goed zo, je geheugen heeft je niet in de steek gelaten!"


def turns_used(n):
    return f"In totaal heb je {n} beurten gebruikt"


# Plain colours that a pixel sample tells apart, from each other and from the table.
FACE_COLOURS = {
    "red": (255, 0, 0),
    "blue": (0, 0, 255),
    "yellow": (255, 255, 0),
    "magenta": (255, 0, 255),
    "cyan": (0, 255, 255),
    "orange": (255, 128, 0),
}
BACK_COLOUR = (128, 128, 128)

CASE_SECONDS = 120  # an unanswered box or a hung program fails the case, not the run
BOX_SECONDS = 15
SETTLE_SECONDS = 0.4  # how long "nothing happens" is watched for

ARGS = None
SESSION_MANAGER = None  # the window manager of the whole run, with --window-manager
# With --weston: the X server that weston draws its screen on. The program's windows, and the
# clicks and keys (XTEST), are on XWayland's display. Clicks that come through weston 10 just
# after a box has closed reach XWayland at the wrong place now and then.
SCREEN_DISPLAY = None


class Failure(Exception):
    pass


class CaseTimeout(Exception):
    pass


class Skip(Exception):
    """A case that does not apply to this run says so, and why."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def xdotool(*arguments):
    return run("xdotool", *map(str, arguments))


# --------------------------------------------------------------------------------------------
# Decks


def cell_rect(k):
    """Cell k (1..12, row by row) in client coordinates."""
    row, column = divmod(k - 1, 4)
    return CELL_COLUMNS[column], CELL_ROWS[row], CELL_SIZE, CELL_SIZE


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def solid_jpeg(path, rgb):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run("convert", "-size", f"{CELL_SIZE}x{CELL_SIZE}", "xc:rgb({},{},{})".format(*rgb),
        "-quality", "95", path)


class Deck:
    """A deck folder: the card list, the card back and one plain-coloured face per colour."""

    def __init__(self, root, name, cards, lines=None):
        # cards: twelve (name, colour) in card-list order; lines: the card list as written,
        # when it differs from what the cards give.
        self.path = os.path.join(root, name)
        os.makedirs(os.path.join(self.path, "plaatjes"))
        self.name_of = {}
        for card_name, colour in cards:
            picture = f"plaatjes/{colour}.jpg"
            if not os.path.exists(os.path.join(self.path, picture)):
                solid_jpeg(os.path.join(self.path, picture), FACE_COLOURS[colour])
            self.name_of[colour] = card_name
        solid_jpeg(os.path.join(self.path, "plaatjes", "achterkant.jpg"), BACK_COLOUR)
        if lines is None:
            lines = [line for card_name, colour in cards
                     for line in (card_name, f"plaatjes/{colour}.jpg")]
        if lines is not False:
            with open(os.path.join(self.path, "plaatjes.txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")


def pairs_cards():
    """Six pairs: each colour is one name."""
    return [(colour.capitalize(), colour) for colour in FACE_COLOURS for _ in range(2)]


def pairs_deck(root, name="paren"):
    return Deck(root, name, pairs_cards())


def one_name_deck(root, name="een-naam"):
    """Twelve cards with one name, so that any two form a pair: a game without mistakes."""
    cards = [("Kaart", colour) for colour in FACE_COLOURS for _ in range(2)]
    return Deck(root, name, cards)


# --------------------------------------------------------------------------------------------
# The screen


def background_pixels():
    return subprocess.run(["convert", ARGS.background, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def sample_rect(k):
    """The part of cell k that is read: a band along its top, which a message box never
    covers (boxes open in the middle of the screen; under a window manager the caption of a
    one-line box reaches up to 17 pixels below the top of the middle row)."""
    x, y, w, _ = cell_rect(k)
    return x + 20, y + 4, w - 40, 10


def mean_colour(pixels, width, rect):
    x0, y0, w, h = rect
    total = [0, 0, 0]
    for y in range(y0, y0 + h):
        row = pixels[(y * width + x0) * 3:(y * width + x0 + w) * 3]
        for c in range(3):
            total[c] += sum(row[c::3])
    return tuple(t / (w * h) for t in total)


def mean_difference(a, b, width, rect):
    x0, y0, w, h = rect
    total = 0
    for y in range(y0, y0 + h):
        start, end = (y * width + x0) * 3, (y * width + x0 + w) * 3
        total += sum(abs(p - q) for p, q in zip(a[start:end], b[start:end]))
    return total / (w * h * 3)


def classify(colour, pixels, background, width, k):
    """What cell k shows: "back", a face colour's name, "empty" (the table shows through), or
    the measured colour when it is none of these."""
    if background is not None and mean_difference(pixels, background, width,
                                                  sample_rect(k)) < 3:
        return "empty"
    known = dict(FACE_COLOURS, back=BACK_COLOUR)
    name, rgb = min(known.items(),
                    key=lambda item: sum((a - b) ** 2 for a, b in zip(item[1], colour)))
    if sum((a - b) ** 2 for a, b in zip(rgb, colour)) < 40 ** 2:
        return name
    return "rgb({:.0f},{:.0f},{:.0f})".format(*colour)


# --------------------------------------------------------------------------------------------
# The program


class Box:
    def __init__(self, accessible):
        import pyatspi

        self.accessible = accessible
        self.path = accessible.path
        self.caption = accessible.name
        labels, self.buttons, self.icon = [], [], False
        own = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.width = own.width
        self.centre = own.x + own.width / 2
        self.text_centre = None
        for node in descendants(accessible):
            role = node.getRole()
            extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if extents.width <= 0 or extents.height <= 0:
                continue  # the icon label of a box without icon is there, but not shown
            if role == pyatspi.ROLE_LABEL:
                labels.append(node.name)
                self.text_centre = extents.x + extents.width / 2
            elif role == pyatspi.ROLE_PUSH_BUTTON:
                self.buttons.append((node, extents))
            elif role == pyatspi.ROLE_IMAGE:
                self.icon = True
        self.text = "\n".join(labels)

    def button_names(self):
        return [button.name for button, _ in self.buttons]

    def __repr__(self):
        return (f"box {self.caption!r} {self.text!r} icon={self.icon} "
                f"buttons={self.button_names()}")


def wrapped_from(shown, text):
    """Whether `shown` is `text` in lines: each line break stands for a space or lies inside
    a word that was too wide for a line."""
    i = 0
    for c in shown:
        if c == "\n":
            if i < len(text) and text[i] == " ":
                i += 1
            continue
        if i >= len(text) or text[i] != c:
            return False
        i += 1
    return i == len(text)


def descendants(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        yield from descendants(child)


class Game:
    """One run of the program in a deck folder."""

    def __init__(self, deck, case_dir, program=None, arguments=(), environment=None):
        self.log_path = os.path.join(case_dir, f"tweelo-{os.path.basename(deck.path)}.log")
        self.log = open(self.log_path, "w")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   **(environment or {}))
        if SCREEN_DISPLAY:
            del env["QT_QPA_PLATFORM"]  # on a Wayland desktop the program chooses
        self.process = subprocess.Popen([program or ARGS.tweelo, *arguments], cwd=deck.path,
                                        env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.window = None
        self.seen_boxes = set()
        self._app = None
        self._background = None

    # -- finding things

    def app(self, timeout=30):
        import pyatspi

        deadline = time.monotonic() + timeout
        while self._app is None:
            self.check_running()
            for application in pyatspi.Registry.getDesktop(0):
                try:
                    if application is not None and \
                            application.get_process_id() == self.process.pid:
                        self._app = application
                except Exception:
                    pass  # an application that is just going away
            if self._app is None:
                check(time.monotonic() < deadline, "the program never joined the "
                      "accessibility bus")
                time.sleep(0.05)
        return self._app

    def check_running(self):
        code = self.process.poll()
        check(code is None, f"the program ended (exit code {code})")

    def shown_windows(self, caption_pattern):
        """The program's mapped windows whose caption matches (a regular expression)."""
        return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                               str(self.process.pid), "--name", caption_pattern],
                              capture_output=True, text=True).stdout.split()

    def main_window(self, size=CLIENT_SIZE, timeout=30):
        """Waits for the main window to be shown, and learns where it is; checks its client
        size unless `size` is None."""
        deadline = time.monotonic() + timeout
        while self.window is None:
            self.check_running()
            found = self.shown_windows("^Tweelo [?]$")
            if found:
                wait_placed(found[0])
                _, shown = client_geometry(found[0])
                check(size is None or shown == size, f"client size {shown}, expected {size}")
                self.window = found[0]
            else:
                check(time.monotonic() < deadline, "the main window did not show")
                time.sleep(0.05)
        return self.window

    def open_boxes(self):
        import pyatspi

        return [child for child in self.app() if child is not None and
                child.getRole() == pyatspi.ROLE_ALERT and child.path not in self.seen_boxes]

    # -- the screen

    @property
    def origin(self):
        """Where the client area is now: read each time, as a window manager may still move
        the window after it shows (KWin does on a busy machine)."""
        return client_geometry(self.main_window())[0]

    def screen(self):
        w, h = CLIENT_SIZE
        if SCREEN_DISPLAY:
            # weston puts a box anywhere, over a card too. XWayland keeps each window's picture
            # apart: the cells are read from the window's own.
            source = ["-window", self.main_window(), "-crop", f"{w}x{h}+0+0"]
        else:
            x, y = self.origin
            source = ["-window", "root", "-crop", f"{w}x{h}+{x}+{y}"]
        return subprocess.run(["import", *source, "-depth", "8", "rgb:-"], check=True,
                              capture_output=True).stdout

    def cells(self):
        if self._background is None:
            self._background = background_pixels()
        pixels = self.screen()
        width = CLIENT_SIZE[0]
        return [classify(mean_colour(pixels, width, sample_rect(k)), pixels, self._background,
                         width, k) for k in range(1, 13)]

    def wait_cells(self, expected, timeout=15):
        """Waits until the cells show `expected` (twelve entries, None for "don't care")."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.cells()
            if all(e is None or e == s for e, s in zip(expected, shown)):
                return shown
            if time.monotonic() > deadline:
                raise Failure(f"cells show {shown}, expected {expected}")
            time.sleep(0.05)

    def under_a_box(self):
        """The cells that a box of the program covers now, frame included."""
        found = self.shown_windows(f"^{CAPTION}$")
        ox, oy = self.origin
        covered = set()
        for window in found:
            (x, y), (w, h) = client_geometry(window)
            left, right, top, bottom = frame_extents(window)
            x0, y0, x1, y1 = x - left, y - top, x + w + right, y + h + bottom
            for k in range(1, 13):
                cx, cy, cw, ch = cell_rect(k)
                if ox + cx < x1 and x0 < ox + cx + cw and oy + cy < y1 and y0 < oy + cy + ch:
                    covered.add(k)
        return covered

    def wait_face(self, k, expected, timeout=15):
        """Waits until cell k shows a face while the others show `expected`; returns what cell
        k shows in the end. A click is seen only once the program has repainted the cell,
        which takes longer on a busy machine. The box a click may open covers cells: what
        they show is not known then (a window manager that places a box at once, KWin, shows
        it before the cells are read)."""
        deadline = time.monotonic() + timeout
        while True:
            covered = self.under_a_box()
            seen = [None if i + 1 in covered else e for i, e in enumerate(expected)]
            face = self.wait_cells(seen, timeout)[k - 1]
            if face in FACE_COLOURS or time.monotonic() > deadline:
                return face
            time.sleep(0.05)

    # -- playing

    def at(self, rect_or_point):
        """Moves the pointer to a control's centre or to a point, in client coordinates."""
        point = centre(rect_or_point) if len(rect_or_point) == 4 else rect_or_point
        xdotool("mousemove", "--window", self.main_window(), *point)

    def click(self, target, button=1):
        self.at(target)
        xdotool("click", button)

    def click_cell(self, k, button=1):
        self.click(cell_rect(k), button)

    def expect_box(self, text, dismiss, error=False, timeout=BOX_SECONDS):
        """Waits for a box, checks it is the game's box with `text`, and dismisses it as a
        player would: "Return", "space" or "Escape" on the keyboard, "click" on OK with the
        mouse, or "press" (OK's accessible action, as a screen reader user would)."""
        box = self.wait_box(f"a box with {text!r}", timeout)
        kind = "error box" if error else "message box"
        expected = (CAPTION, error, ["OK"])
        check((box.caption, box.icon, box.button_names()) == expected and
              wrapped_from(box.text, text), f"{box}, expected the {kind} with {text!r}")
        if not error:
            check(abs(box.text_centre - box.centre) <= 1,
                  f"{box}: text centred at x {box.text_centre}, the box at x {box.centre}")
        self.dismiss(box, dismiss)
        return box

    def wait_box(self, what="a box", timeout=BOX_SECONDS):
        """Waits for the one box that is open and not seen before."""
        deadline = time.monotonic() + timeout
        while not (boxes := self.open_boxes()):
            self.check_running()
            check(time.monotonic() < deadline, f"no {what}")
            time.sleep(0.03)
        check(len(boxes) == 1, f"{len(boxes)} boxes at once")
        # A box is read once it shows: before, its parts have no place on the screen.
        while not (box := Box(boxes[0])).buttons or not box.text or box.width <= 0:
            self.check_running()
            check(time.monotonic() < deadline, f"{what} never showed")
            time.sleep(0.03)
        return box

    def wait_shown(self, box):
        """Waits until a box is where the player sees it: mapped, placed for good and, under a
        window manager, given the focus. Before that a click or a key misses it, as it would
        miss for a player."""
        import pyatspi

        deadline = time.monotonic() + BOX_SECONDS
        button = box.buttons[0][0]
        last = None
        while True:
            self.check_running()
            e = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            now = (e.x, e.y, e.width, e.height)
            found = self.shown_windows(f"^{box.caption}$")
            focused = not SESSION_MANAGER or subprocess.run(
                ["xdotool", "getactivewindow"], capture_output=True,
                text=True).stdout.strip() in found
            for window in found:
                wait_placed(window)
            if now == last and found and focused:
                box.buttons[0] = (button, e)
                return
            check(time.monotonic() < deadline, f"{box} never settled")
            last = now
            time.sleep(0.1)

    def dismiss(self, box, how):
        self.wait_shown(box)
        if how in ("Return", "space", "Escape"):
            xdotool("key", "--clearmodifiers", how)
        elif how == "click":
            _, extents = box.buttons[0]
            x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
            if SCREEN_DISPLAY:
                # weston moves a box without telling it: OK stands at its place in the box,
                # wherever the box went.
                import pyatspi

                told = box.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                (bx, by), _ = client_geometry(box_window(self))
                x, y = x - told.x + bx, y - told.y + by
            xdotool("mousemove", x, y, "click", 1)
        elif how == "press":
            action = box.buttons[0][0].queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            action.doAction(names.index("Press"))
        else:
            raise ValueError(how)
        deadline = time.monotonic() + BOX_SECONDS
        while any(child.path == box.path for child in self.app() if child is not None):
            self.check_running()
            check(time.monotonic() < deadline, f"{how} did not close {box}")
            time.sleep(0.03)
        self.seen_boxes.add(box.path)

    def expect_no_box(self):
        time.sleep(SETTLE_SECONDS)
        boxes = self.open_boxes()
        check(not boxes, f"unexpected {Box(boxes[0]) if boxes else ''}")

    def wait_exit(self, timeout=5):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {timeout} s later")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.log.closed:
            self.log.close()


# --------------------------------------------------------------------------------------------
# What stands in for the window manager


class X:
    """Just enough of Xlib to send what a window manager or a pager sends."""

    def __init__(self):
        self.xlib = xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_long, ctypes.c_void_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    def send(self, window, message_type, data, to_root=False):
        xlib = self.xlib

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = xlib.XOpenDisplay(None)
        check(display, "cannot open the display")
        try:
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = int(window)
            event.xclient.message_type = xlib.XInternAtom(display, message_type.encode(), 0)
            event.xclient.format = 32
            for i, value in enumerate(data):
                event.xclient.data[i] = (xlib.XInternAtom(display, value.encode(), 0)
                                         if isinstance(value, str) else value)
            if to_root:
                substructure = (1 << 19) | (1 << 20)  # redirect and notify
                xlib.XSendEvent(display, xlib.XDefaultRootWindow(display), 0, substructure,
                                ctypes.byref(event))
            else:
                xlib.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
            xlib.XFlush(display)
        finally:
            xlib.XCloseDisplay(display)


def send_delete_window(window):
    """What a window manager sends when the player clicks the close box: WM_DELETE_WINDOW."""
    X().send(window, "WM_PROTOCOLS", ["WM_DELETE_WINDOW", 0])


def client_geometry(window):
    """Where a window's client area is on the screen, and its size (xdotool's positions are
    off by the frame under a window manager)."""
    info = run("xwininfo", "-id", str(window))
    value = {line.split(":")[0].strip(): line.split(":")[1].strip()
             for line in info.splitlines() if ":" in line}
    return ((int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])),
            (int(value["Width"]), int(value["Height"])))


def window_property(window, name):
    """A window property as xprop prints it after the '=' (None when it is not set)."""
    out = subprocess.run(["xprop", "-id", str(window), name], capture_output=True,
                         text=True).stdout
    return out.split("=", 1)[1].strip() if "=" in out else None


def frame_extents(window):
    """The frame around a window: left, right, top, bottom (none without a window manager)."""
    value = window_property(window, "_NET_FRAME_EXTENTS")
    if value is None and SCREEN_DISPLAY:
        return weston_frame_extents(window)
    return tuple(int(v) for v in value.split(",")) if value else (0, 0, 0, 0)


# weston draws a shadow this wide around the frames of its X windows, inside the frame window.
WESTON_SHADOW = 32


def weston_frame(window):
    """The window of weston's that holds the client and draws its frame and shadow."""
    parent = run("xwininfo", "-children", "-id", str(window)).split("Parent window id:")[1]
    return client_geometry(parent.split()[0])


def wait_placed(window):
    """Waits until the window manager has put the window where it stays. weston's frames a
    window at the screen's corner first, and moves the frame where its shell places the
    window, which can be that corner too: a frame still there a moment later stays there."""
    if not SCREEN_DISPLAY:
        return
    deadline = time.monotonic() + SETTLE_SECONDS
    while weston_frame(window)[0] == (0, 0) and time.monotonic() < deadline:
        time.sleep(0.03)


def weston_frame_extents(window):
    """weston's X window manager sets no _NET_FRAME_EXTENTS: the frame is the window that holds
    the client, less its shadow."""
    (fx, fy), (fw, fh) = weston_frame(window)
    (x, y), (w, h) = client_geometry(window)
    m = WESTON_SHADOW
    return x - fx - m, fx + fw - x - w - m, y - fy - m, fy + fh - y - h - m


def outer_geometry(window):
    """The frame's top-left corner and the client size: what a resize must leave alone."""
    (x, y), size = client_geometry(window)
    left, _, top, _ = frame_extents(window)
    return (x - left, y - top), size


# The window managers the cases run under, from Debian's packages: how each is started, and
# whether it offers maximize for a window whose border cannot be dragged (KWin offers maximize
# only together with resizing, and the border stays fixed there).
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], {}, True),
    "metacity": (["metacity", "--replace"], {}, True),
    "mutter": (["mutter", "--x11", "--replace"], {"LIBGL_ALWAYS_SOFTWARE": "1"}, True),
    "kwin": (["kwin_x11", "--replace"], {}, False),
}

OPENBOX_MAXIMIZE_ALL = """<applications><application class="*"><maximized>yes</maximized>
</application></applications>"""


class WindowManager:
    """A window manager of WINDOW_MANAGERS: for a whole run of the cases (--window-manager), or
    for the cases that need a real one (openbox) in a run without one. `rules` go into
    openbox's settings."""

    def __init__(self, case_dir, name="openbox", rules=None):
        # Its settings and cache go to the case's folder, not the user's. Now and then it
        # gives up at start on a busy machine: it is started again, and says why in the end.
        command, extra, self.maximizes = WINDOW_MANAGERS[name]
        env = dict(os.environ, XDG_CONFIG_HOME=case_dir, XDG_CACHE_HOME=case_dir, **extra)
        if rules:
            os.makedirs(os.path.join(case_dir, "openbox"), exist_ok=True)
            with open("/etc/xdg/openbox/rc.xml") as f:
                settings = f.read()
            settings = settings.replace("<applications>", rules.split("</applications>")[0],
                                        1)
            with open(os.path.join(case_dir, "openbox", "rc.xml"), "w") as f:
                f.write(settings)
        log_path = os.path.join(case_dir, f"{name}.log")
        # openbox names its check window early in its start and lists the windows it manages
        # at its end: a window that arrives in between was now and then never mapped on a busy
        # machine, so a case starts only once openbox's start is over.
        ready = ["_NET_SUPPORTING_WM_CHECK"] + (["_NET_CLIENT_LIST"] if name == "openbox" else [])

        def started():
            told = subprocess.run(["xprop", "-root", *ready], capture_output=True,
                                  text=True).stdout
            return all(f"{p}(WINDOW)" in told for p in ready)

        for attempt in range(3):
            with open(log_path, "w") as log:
                self.process = subprocess.Popen(command, env=env, cwd=case_dir, stdout=log,
                                                stderr=log)
            deadline = time.monotonic() + 20
            while not started():
                if self.process.poll() is not None or time.monotonic() > deadline:
                    break
                time.sleep(0.05)
            else:
                return
            self.close()
        with open(log_path) as log:
            raise Failure(f"{name} did not start: {log.read().strip()}")

    def active_window(self):
        result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
        return result.stdout.strip()

    def close(self):
        if self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# --------------------------------------------------------------------------------------------
# Cases

CASES = []


def case(function):
    CASES.append(function)
    return function


def wayland_case(function):
    """A case for a Wayland desktop: it runs with --weston only."""
    function.wayland = True
    return case(function)


def xinerama_case(function):
    """A case for two heads joined by Xinerama: it runs with --xinerama only."""
    function.xinerama = True
    return case(function)


ALL_BACKS = ["back"] * 12


class Player:
    """Plays turns and checks after each step what the player sees: the cells and the box."""

    def __init__(self, game, deck):
        self.game = game
        self.deck = deck
        self.state = list(ALL_BACKS)  # what each cell shows between turns
        self.seen = {}  # cell -> face colour, as far as the player has seen it
        self.turns = 0

    def turn_up(self, k, click=None):
        """Turns card k as the first of a turn: its face shows, nothing else changes."""
        (click or self.game.click_cell)(k)
        expected = list(self.state)
        expected[k - 1] = None
        face = self.game.wait_face(k, expected)
        check(face in FACE_COLOURS, f"cell {k} shows {face} after a click")
        self.game.expect_no_box()
        self.seen[k] = face
        self.state[k - 1] = face

    def turn(self, a, b, dismissal, click=None):
        """A whole turn: both faces show, then the box that fits their names; a pair stays up,
        any other two turn back. Returns whether it was a pair."""
        self.turn_up(a, click)
        (click or self.game.click_cell)(b)
        expected = list(self.state)
        expected[b - 1] = None
        face = self.game.wait_face(b, expected)
        check(face in FACE_COLOURS, f"cell {b} shows {face} after a click")
        self.seen[b] = face
        pair = self.deck.name_of[self.seen[a]] == self.deck.name_of[face]
        self.game.expect_box(OLE if pair else JAMMER, dismissal)
        if pair:
            self.state[b - 1] = face
        else:
            self.state[a - 1] = "back"
        self.game.wait_cells(self.state)
        self.turns += 1
        return pair

    def face_down(self):
        return [k for k in range(1, 13) if self.state[k - 1] == "back"]


@case
def layout(t):
    """The window and its controls are where the player (and the clicks here) expect them,
    and a screen reader names every card."""
    import pyatspi

    game = t.start(pairs_deck(t.dir))
    game.main_window()
    game.wait_cells(ALL_BACKS)
    game.expect_no_box()
    windows = [child for child in game.app() if child is not None]
    check([w.name for w in windows] == [MAIN_CAPTION], f"windows {[w.name for w in windows]}")
    ox, oy = game.origin
    named = {}
    for node in descendants(windows[0]):
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        named.setdefault(node.name, []).append((e.x - ox, e.y - oy, e.width, e.height))
    expected = {f"Kaart {k}": cell_rect(k) for k in range(1, 13)}
    expected.update({"Deel Opnieuw": DEAL_AGAIN, "Stoppen": STOP})
    for name, rect in expected.items():
        check(named.get(name) == [rect], f"{name!r} at {named.get(name)}, expected {rect}")


@case
def game_without_mistakes(t):
    """Every turn finds a pair: six times "Oléééééé!", then the two closing messages with six
    turns. A click on a card after the win shows the closing messages again."""
    deck = one_name_deck(t.dir)
    game = t.start(deck)
    game.main_window()
    game.wait_cells(ALL_BACKS)
    player = Player(game, deck)
    for k, dismissal in zip(range(1, 13, 2), ["Return", "space", "Escape", "click", "press",
                                              "Return"]):
        check(player.turn(k, k + 1, dismissal), "no pair in a deck of one name")
    game.expect_box(WON, "Return")
    game.expect_box(turns_used(6), "space")
    game.expect_no_box()

    game.click_cell(5)
    game.expect_box(WON, "click")
    game.expect_box(turns_used(6), "Escape")
    game.expect_no_box()
    game.wait_cells(player.state)


@case
def game_with_mistakes(t):
    """A player who first turns the cards two by two in order, then makes one mistake on
    purpose with cards seen before, then picks up the remaining pairs from memory. Each
    turn's message comes in order, and the count is the turns taken."""
    deck = pairs_deck(t.dir)
    game = t.start(deck)
    game.main_window()
    game.wait_cells(ALL_BACKS)
    player = Player(game, deck)
    dismissals = iter(["Return", "space", "Escape", "click", "press"] * 4)
    for k in range(1, 13, 2):
        player.turn(k, k + 1, next(dismissals))
    if player.face_down():
        a = player.face_down()[0]
        b = next(k for k in player.face_down() if player.seen[k] != player.seen[a])
        check(not player.turn(a, b, next(dismissals)), "a mismatch taken as a pair")
    while player.face_down():
        a, *others = player.face_down()
        b = next(k for k in others if player.seen[k] == player.seen[a])
        check(player.turn(a, b, next(dismissals)), f"cells {a} and {b} are no pair")
    check(player.turns > 6, "the game had no mistake to count")
    game.expect_box(WON, "Return")
    game.expect_box(turns_used(player.turns), "click")
    game.expect_no_box()


@case
def deal_again_mid_turn(t):
    """"Deel Opnieuw" with one card of a turn up: all backs again, no turn pending, and the
    count starts again from zero."""
    deck = one_name_deck(t.dir)
    game = t.start(deck)
    game.main_window()
    player = Player(game, deck)
    player.turn(1, 2, "Return")
    player.turn(3, 4, "space")
    player.turn_up(8)
    game.click(DEAL_AGAIN)
    game.wait_cells(ALL_BACKS)
    game.expect_no_box()
    # Had the half turn been kept, this first card would end it with a box.
    player = Player(game, deck)
    player.turn(12, 11, "Return")
    for k in range(1, 11, 2):
        player.turn(k, k + 1, "Return")
    game.expect_box(WON, "Return")
    game.expect_box(turns_used(6), "Return")


@case
def double_click(t):
    """A double click on a face-down card turns it once: as the first card of a turn it
    shows no box, as the second exactly one."""
    deck = pairs_deck(t.dir)
    game = t.start(deck)
    game.main_window()
    game.wait_cells(ALL_BACKS)

    def double_click_cell(k):
        game.at(cell_rect(k))
        xdotool("click", "--repeat", 2, "--delay", 80, 1)

    Player(game, deck).turn(1, 2, "Return", click=double_click_cell)
    game.expect_no_box()


@case
def gestures_that_are_no_click(t):
    """A press released elsewhere, and right and middle clicks, turn nothing, with no card up
    and with the first card of a turn up; neither does a click on a card that is up."""
    deck = pairs_deck(t.dir)
    game = t.start(deck)
    game.main_window()
    game.wait_cells(ALL_BACKS)
    table = (120, 300)  # a spot between the buttons and the cells

    def drag(start, end):
        game.at(start)
        xdotool("mousedown", 1)
        game.at(end)
        xdotool("mouseup", 1)

    gestures = [
        ("press on 3, release on 4", lambda: drag(cell_rect(3), cell_rect(4))),
        ("press on 9, release on the table", lambda: drag(cell_rect(9), table)),
        ("press on the table, release on 5", lambda: drag(table, cell_rect(5))),
        ("right click on 6", lambda: game.click_cell(6, button=3)),
        ("middle click on 7", lambda: game.click_cell(7, button=2)),
        ("click on 1 while it is up", lambda: game.click_cell(1)),
    ]
    player = Player(game, deck)
    for state in ("no card up", "card 1 up"):
        for name, gesture in gestures:
            if name.endswith("while it is up") and state == "no card up":
                continue
            before = game.cells()
            gesture()
            game.expect_no_box()
            after = game.cells()
            check(after == before, f"{state}, {name}: cells went from {before} to {after}")
        if state == "no card up":
            player.turn_up(1)
    # The turn still waits for its second card.
    first = player.seen[1]
    game.click_cell(2)
    second = game.wait_cells([first, None] + ["back"] * 10)[1]
    check(second in FACE_COLOURS, f"cell 2 shows {second}")
    pair = deck.name_of[first] == deck.name_of[second]
    game.expect_box(OLE if pair else JAMMER, "Escape")


STARTUP_FAILURES = [
    # (what is wrong, card 5's picture path in the card list (None: there is no card list),
    #  what that file really is (None: it is not there), the error box's text, how the player
    #  dismisses it)
    ("no card list", None, None, "File not found.", "Return"),
    ("a missing picture", "plaatjes/ontbreekt.jpg", None,
     'Cannot open file "{deck}/plaatjes/ontbreekt.jpg". No such file or directory.', "space"),
    # No full stop here: the box adds one only after a character that sorts above it.
    ("an unknown extension", "plaatjes/blauw.gif", "gif",
     "Unknown picture file extension (.gif)", "click"),
    ("a JPEG without start of image (a PNG by another name)", "plaatjes/blauw.jpg", "png",
     "JPEG error #53.", "Escape"),
]


def pairs_lines(card, picture):
    """The pairs deck's card list with card `card`'s (1..12) picture path replaced."""
    lines = [line for name, colour in pairs_cards() for line in (name, f"plaatjes/{colour}.jpg")]
    lines[2 * card - 1] = picture
    return lines


def failing_deck(root, number, picture, kind):
    name = f"fout-{number}"
    if picture is None:
        return Deck(root, name, [], lines=False)
    deck = Deck(root, name, pairs_cards(), lines=pairs_lines(5, picture))
    if kind:
        run("convert", "-size", f"{CELL_SIZE}x{CELL_SIZE}", "xc:blue",
            f"{kind}:{os.path.join(deck.path, picture)}")
    return deck


@case
def startup_failures(t):
    """A deck that cannot be read: exactly one error box with the reason, then the window
    with empty cells, where the table shows through."""
    for number, (name, picture, kind, text, dismissal) in enumerate(STARTUP_FAILURES):
        deck = failing_deck(t.dir, number, picture, kind)
        game = t.start(deck)
        try:
            game.expect_box(text.format(deck=os.path.realpath(deck.path)), dismissal,
                            error=True)
            game.main_window()
            game.expect_no_box()
            game.wait_cells(["empty"] * 12)
        except Failure as failure:
            raise Failure(f"{name}: {failure}")
        game.close()


ENDINGS = [
    # (what the player does, whether it needs a window manager)
    ("Stoppen", False),
    ("the close box", False),
    ("Alt+F4", True),
]


@case
def endings(t):
    """Stoppen, the close box and Alt+F4 end the program at once, with exit code 0. The close
    box is what a window manager sends for it (WM_DELETE_WINDOW); Alt+F4 goes through a real
    window manager, whose shortcut it is."""
    deck = pairs_deck(t.dir)
    for name, needs_manager in ENDINGS:
        for attempt in range(3 if needs_manager else 1):
            manager = t.window_manager() if needs_manager else None
            game = t.start(deck)
            try:
                window = game.main_window()
                break
            except Failure:
                # Now and then openbox never maps a window that arrives just after it took
                # the screen (about one run in six); the program itself waits in its event
                # loop. Start both again rather than fail on the window manager.
                if attempt == 2 or not needs_manager or manager is SESSION_MANAGER:
                    raise Failure(f"{name}: the main window did not show")
                game.close()
                manager.close()
        try:
            player = Player(game, deck)
            player.turn_up(1)  # a game in progress ends without a question too
            if name == "Stoppen":
                game.click(STOP)
            elif name == "the close box":
                send_delete_window(window)
            else:
                deadline = time.monotonic() + 5
                while manager.active_window() != window:
                    check(time.monotonic() < deadline, "the window manager did not make "
                          "the window active")
                    time.sleep(0.05)
                xdotool("key", "alt+F4")
            code = game.wait_exit()
            check(code == 0, f"exit code {code}")
        except Failure as failure:
            raise Failure(f"{name}: {failure}")
        game.close()
        if manager and manager is not SESSION_MANAGER:
            manager.close()


def wait_geometry(window, expected, seconds=SETTLE_SECONDS * 2):
    """Waits a while for the window to settle; returns where it ended."""
    deadline = time.monotonic() + seconds
    while True:
        now = outer_geometry(window)
        if now == expected and time.monotonic() > deadline - seconds / 2:
            return now
        if time.monotonic() > deadline:
            return now
        time.sleep(0.05)


def maximize_and_restore(game, window):
    x = X()
    x.send(window, "_NET_WM_STATE", [1, "_NET_WM_STATE_MAXIMIZED_VERT",
                                     "_NET_WM_STATE_MAXIMIZED_HORZ", 1], to_root=True)
    deadline = time.monotonic() + 5
    while client_geometry(window)[1] == CLIENT_SIZE:
        check(time.monotonic() < deadline, "the window did not maximize")
        time.sleep(0.05)
    # Maximized, the game goes on: the cells are where they were.
    game.wait_cells(ALL_BACKS)
    x.send(window, "_NET_WM_STATE", [0, "_NET_WM_STATE_MAXIMIZED_VERT",
                                     "_NET_WM_STATE_MAXIMIZED_HORZ", 1], to_root=True)


def drag_resize_grip(game, window):
    """The bottom-right corner of the frame, dragged outwards and let go."""
    (x, y), (w, h) = client_geometry(window)
    _, right, _, bottom = frame_extents(window)
    xdotool("mousemove", x + w + right - 2, y + h + bottom - 2)
    xdotool("mousedown", 1)
    for _ in range(10):
        xdotool("mousemove_relative", "--", 6, 5)
        time.sleep(0.03)
    xdotool("mouseup", 1)


def keyboard_resize(game, window):
    """The window manager's keyboard resize (as from the window menu): arrows, then Return."""
    X().send(window, "_NET_WM_MOVERESIZE", [0, 0, 9, 0, 1], to_root=True)  # SIZE_KEYBOARD
    time.sleep(0.2)
    for key in ["Right", "Right", "Down", "Down", "Return"]:
        xdotool("key", key)
        time.sleep(0.05)


def move_resize_request(game, window):
    """What a pager or a script sends: _NET_MOVERESIZE_WINDOW with a new size."""
    X().send(window, "_NET_MOVERESIZE_WINDOW", [(1 << 10) | (1 << 11) | (2 << 12), 0, 0, 900,
                                                700], to_root=True)


def move_and_resize_request(game, window):
    """The same with a new place as well: a resize attempt all the same."""
    X().send(window, "_NET_MOVERESIZE_WINDOW",
             [(0xf << 8) | (2 << 12), 40, 30, 900, 700], to_root=True)


def configure_request(game, window):
    xdotool("windowsize", window, 900, 700)


def refused_resize_then_maximize(game, window):
    """A size the window refuses leaves the window manager nothing to restore to but the
    window's own place."""
    configure_request(game, window)
    wait_geometry(window, outer_geometry(window))
    maximize_and_restore(game, window)


WINDOW_MANAGER_ACTIONS = [
    # (what happens, how, whether it needs maximize, the frame's place after it (None: where
    #  it started))
    ("maximize, then restore", maximize_and_restore, True, None),
    ("maximize, then restore again", maximize_and_restore, True, None),
    ("a refused resize, then maximize and restore", refused_resize_then_maximize, True, None),
    ("a refused resize, then maximize and restore again", refused_resize_then_maximize, True,
     None),
    ("drag the resize grip", drag_resize_grip, False, None),
    ("keyboard resize", keyboard_resize, False, None),
    ("_NET_MOVERESIZE_WINDOW with a size", move_resize_request, False, None),
    # The move is taken, the size is not.
    ("_NET_MOVERESIZE_WINDOW with a place and a size", move_and_resize_request, False, (40, 30)),
    ("a configure request", configure_request, False, None),
]


@case
def window_manager(t):
    """Under a window manager the border stays fixed: after a maximize and restore, and after
    any attempt to resize, the window has its designed size at its place. Minimize and
    maximize stay on offer, and the window can still be moved."""
    manager = t.window_manager()
    game = t.start(pairs_deck(t.dir))
    window = game.main_window()
    game.wait_cells(ALL_BACKS)
    allowed = window_property(window, "_NET_WM_ALLOWED_ACTIONS") or ""
    offered = ["MINIMIZE", "MOVE", "CLOSE"]
    if manager.maximizes:
        offered += ["MAXIMIZE_HORZ", "MAXIMIZE_VERT"]
    for action in offered:
        check(f"_NET_WM_ACTION_{action}" in allowed, f"{action} not offered: {allowed}")
    start = outer_geometry(window)
    left, _, top, _ = frame_extents(window)
    check(start[0] == (277, 242), f"frame at {start[0]}, expected (277, 242)")
    for name, action, maximizes, place in WINDOW_MANAGER_ACTIONS:
        if maximizes and not manager.maximizes:
            continue
        try:
            action(game, window)
            expected = (place, CLIENT_SIZE) if place else start
            # A window manager resizing by the keyboard takes the window's own size only a
            # moment after the last key.
            now = wait_geometry(window, expected,
                                3 if action is keyboard_resize else SETTLE_SECONDS * 2)
            check(now == expected, f"frame and client {now}, expected {expected}")
            if place:
                X().send(window, "_NET_MOVERESIZE_WINDOW",
                         [(0x3 << 8) | (2 << 12) | 1, *start[0]], to_root=True)
                now = wait_geometry(window, start)
                check(now == start, f"moved back to {now}, expected {start}")
            game.wait_cells(ALL_BACKS)
        except Failure as failure:
            raise Failure(f"{name}: {failure}")
    # A move is no resize: it takes the window to its new place.
    X().send(window, "_NET_MOVERESIZE_WINDOW", [(0x3 << 8) | (2 << 12), 100, 80], to_root=True)
    moved = wait_geometry(window, ((100, 80), CLIENT_SIZE))
    check(moved == ((100, 80), CLIENT_SIZE), f"moved to {moved}, expected (100, 80)")
    del manager


SCREEN_SIZE = (1280, 1024)


@case
def start_maximized(t):
    """A window manager's rule to start every window maximized opens the game maximized, and
    it stays so."""
    if SESSION_MANAGER:
        raise Skip("the rule is openbox's own, set when it starts")
    t.window_manager(rules=OPENBOX_MAXIMIZE_ALL)
    game = t.start(pairs_deck(t.dir))
    window = game.main_window(size=None)

    def maximized():
        state = window_property(window, "_NET_WM_STATE") or ""
        (x, y), (w, h) = outer_geometry(window)
        left, right, top, bottom = frame_extents(window)
        outer = (w + left + right, h + top + bottom)
        return ("MAXIMIZED_VERT" in state and outer == SCREEN_SIZE and (x, y) == (0, 0),
                f"state {state}, frame {outer[0]}x{outer[1]} at {(x, y)}, expected the "
                "screen")

    deadline = time.monotonic() + 10
    while not (now := maximized())[0] and time.monotonic() < deadline:
        time.sleep(0.05)
    check(*now)
    # The window must not take its own size back once the window manager is done.
    time.sleep(SETTLE_SECONDS)
    ok, seen = maximized()
    check(ok, f"no longer maximized: {seen}")


@case
def double_density(t):
    """At twice the density the window's outer top-left stays at 277,242 screen pixels, moved
    up and left just enough to keep the whole window on the screen, and the layout doubles."""
    game = t.start(pairs_deck(t.dir), environment={"QT_SCALE_FACTOR": "2"})
    window = game.main_window(size=None)
    size = (CLIENT_SIZE[0] * 2, CLIENT_SIZE[1] * 2)
    deadline = time.monotonic() + 10
    while True:
        (x, y), client = outer_geometry(window)
        left, right, top, bottom = frame_extents(window)
        outer = (client[0] + left + right, client[1] + top + bottom)
        expected = tuple(max(0, min(p, s - o)) for p, s, o in zip((277, 242), SCREEN_SIZE, outer))
        if (client, (x, y)) == (size, expected) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    check(client == size, f"client {client}, expected {size}")
    check((x, y) == expected, f"frame at {(x, y)}, expected {expected} on a screen of "
          f"{SCREEN_SIZE} for a frame of {outer}")

@case
def a_later_frame_moves_nothing(t):
    """The window is fitted into the work area by its first frame only: a frame that comes
    later (openbox takes its border away as it maximizes, before Qt knows the new place) moves
    nothing. The frames are set here as a window manager sets them."""
    if SESSION_MANAGER:
        raise Skip("the window manager sets the frame itself")
    game = t.start(pairs_deck(t.dir))
    window = game.main_window()
    game.wait_cells(ALL_BACKS)
    start = client_geometry(window)
    # The second frame would not fit under the window: a fit would move the window up.
    for frame in ["1, 1, 22, 5", "0, 0, 900, 0"]:
        run("xprop", "-id", str(window), "-f", "_NET_FRAME_EXTENTS", "32c", "-set",
            "_NET_FRAME_EXTENTS", frame)
        time.sleep(SETTLE_SECONDS)
        now = client_geometry(window)
        check(now == start, f"after the frame {frame}: client {now}, expected {start}")


LONG_WORDS = "/".join(["een map met een heel lange naam"] * 5)
LONG_WORD = "x" * 200

BOX_LAYOUTS = [
    # (what the box shows, card 5's picture path (None: there is no card list), the text)
    ("a short text", None, "File not found."),
    ("a path of words that wraps", f"{LONG_WORDS}/appel.jpg",
     'Cannot open file "{deck}/' + LONG_WORDS + '/appel.jpg". No such file or directory.'),
    ("a word of 200 characters", f"{LONG_WORD}.jpg",
     'Cannot open file "{deck}/' + LONG_WORD + '.jpg". No such file or directory.'),
]


def box_window(game):
    found = game.shown_windows(f"^{CAPTION}$")
    check(len(found) == 1, f"{len(found)} box windows")
    return found[0]


@case
def box_layout(t):
    """A box stands in the middle of the screen, frame included; its OK is centred under the
    text; no line is wider than half the screen, and every character of the text is shown,
    also of a word too wide for a line."""
    import pyatspi

    for number, (name, picture, text) in enumerate(BOX_LAYOUTS):
        deck = failing_deck(t.dir, f"doos-{number}", picture, None)
        game = t.start(deck)
        try:
            box = game.wait_box()
            expected = text.format(deck=os.path.realpath(deck.path))
            # A screen reader reads the message itself, not the lines it is shown in.
            check(box.text == expected, f"{box.text!r} is not {expected!r}")
            game.wait_shown(box)
            window = box_window(game)
            (x, y), (w, h) = client_geometry(window)
            left, right, top, bottom = frame_extents(window)
            frame_centre = ((x - left) + (w + left + right) / 2,
                            (y - top) + (h + top + bottom) / 2)
            if SCREEN_DISPLAY:
                # weston's window manager tells a program nothing of its frame, and puts the
                # frame's corner where the box asks for its own: the box's size is centred.
                frame_centre = ((x - left) + w / 2, (y - top) + h / 2)
            screen_centre = (SCREEN_SIZE[0] / 2, SCREEN_SIZE[1] / 2)
            check(all(abs(a - b) <= 2 for a, b in zip(frame_centre, screen_centre)),
                  f"frame centre {frame_centre}, screen centre {screen_centre}")
            _, ok = box.buttons[0]
            if SCREEN_DISPLAY:
                # Where weston put the box is not told to it: OK is measured in the box's own
                # idea of its place.
                own = box.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                x, w = own.x, own.width
            check(abs((ok.x + ok.width / 2) - (x + w / 2)) <= 1,
                  f"OK at {ok.x}..{ok.x + ok.width}, box at {x}..{x + w}")
            for node in descendants(box.accessible):
                if node.getRole() == pyatspi.ROLE_LABEL and node.name:
                    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    check(extents.width <= SCREEN_SIZE[0] // 2,
                          f"text {extents.width} pixels wide")
            if number == 0:
                box_actions(window)
            game.dismiss(box, "Return")
        except Failure as failure:
            raise Failure(f"{name}: {failure}")
        game.close()


BOX_ACTIONS_TRIED = [
    # (the allowed action, what a pager or a window menu sends for it)
    ("MINIMIZE", lambda window: X().send(window, "WM_CHANGE_STATE", [3], to_root=True)),
    ("FULLSCREEN", lambda window: X().send(window, "_NET_WM_STATE",
                                           [1, "_NET_WM_STATE_FULLSCREEN", 0, 1], to_root=True)),
]


def box_actions(window):
    """A box can be moved and closed, never resized or maximized; where a window manager
    offers to minimize it or make it full screen all the same, the box stays as it was."""
    allowed = window_property(window, "_NET_WM_ALLOWED_ACTIONS") or ""
    for action in ["RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"]:
        check(f"_NET_WM_ACTION_{action}" not in allowed, f"the box offers {action}: {allowed}")
    if SESSION_MANAGER:
        check("_NET_WM_ACTION_MOVE" in allowed and "_NET_WM_ACTION_CLOSE" in allowed,
              f"the box cannot be moved or closed: {allowed}")
    shown = client_geometry(window)
    for action, ask in BOX_ACTIONS_TRIED:
        if f"_NET_WM_ACTION_{action}" not in allowed:
            continue
        ask(window)
        deadline = time.monotonic() + 5
        while True:
            time.sleep(SETTLE_SECONDS)
            state = run("xwininfo", "-id", str(window))
            now = client_geometry(window)
            if "IsViewable" in state and now == shown:
                break
            check(time.monotonic() < deadline,
                  f"after {action} the box is gone or moved: {now} (viewable: "
                  f"{'IsViewable' in state}), expected {shown}")


def main_buttons(game):
    """The main window's buttons as a screen reader sees them."""
    import pyatspi

    window = next(child for child in game.app()
                  if child is not None and child.name == MAIN_CAPTION)
    return {node.name: node for node in descendants(window)
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON}


def press(accessible):
    """Presses a button through its accessible action; False when it offers none."""
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        return False
    action.doAction(names.index("Press"))
    return True


@case
def boxes_disable_the_window(t):
    """While a box is open the main window takes no input, also not from the accessibility
    bus: its buttons say they are disabled and offer no Press (or one that deals nothing and
    ends nothing). Afterwards the turn ends as it should and the buttons work again."""
    import pyatspi

    deck = pairs_deck(t.dir)
    game = t.start(deck)
    game.main_window()
    game.wait_cells(ALL_BACKS)
    player = Player(game, deck)
    player.turn_up(1)
    second = next(k for k in range(2, 13) if k not in player.seen)
    game.click_cell(second)
    expected = list(player.state)
    expected[second - 1] = None
    shown = game.wait_cells(expected)
    # Wait for the box, then press both buttons behind it.
    game.wait_box("box after the second card")
    for name, button in main_buttons(game).items():
        check(not button.getState().contains(pyatspi.STATE_ENABLED),
              f"{name!r} is enabled while a box is open")
        # Qt offers no Press on a disabled button; should a bridge offer it anyway, pressing
        # must change nothing.
        if press(button):
            time.sleep(SETTLE_SECONDS)
            game.check_running()
            check(game.cells() == shown, f"pressing {name!r} behind the box changed the cells")
    pair = deck.name_of[player.seen[1]] == deck.name_of[shown[second - 1]]
    game.expect_box(OLE if pair else JAMMER, "Return")
    if not pair:
        expected = list(ALL_BACKS)
    else:
        expected = list(shown)
    game.wait_cells(expected)
    buttons = main_buttons(game)
    check(all(b.getState().contains(pyatspi.STATE_ENABLED) for b in buttons.values()),
          "the buttons stay disabled after the box")
    check(press(buttons["Deel Opnieuw"]), "'Deel Opnieuw' cannot be pressed after the box")
    game.wait_cells(ALL_BACKS)
    game.expect_no_box()


@case
def held_return_over_the_closing_boxes(t):
    """Return held down when the game is won closes the first closing box only: the count
    stays readable, and the key's repeats press no button behind it."""
    deck = one_name_deck(t.dir)
    game = t.start(deck)
    game.main_window()
    game.wait_cells(ALL_BACKS)
    player = Player(game, deck)
    for k in range(1, 11, 2):
        player.turn(k, k + 1, "Return")
    player.turn_up(11)
    game.click_cell(12)
    game.expect_box(OLE, "Return")
    won = game.wait_box("closing box")
    check(won.text == WON, f"{won}, expected {WON!r}")
    game.wait_shown(won)
    xdotool("keydown", "Return")
    time.sleep(1.5)
    xdotool("keyup", "Return")
    game.seen_boxes.add(won.path)
    game.expect_box(turns_used(6), "space")
    game.expect_no_box()
    game.wait_cells(player.state[:10] + [None, None])
    check("back" not in game.cells(), "the held key dealt a new game")


@case
def no_arguments(t):
    """The program takes no arguments: Qt's options change neither its caption, nor its
    place and size, nor its layout."""
    import pyatspi

    game = t.start(pairs_deck(t.dir), arguments=[
        "-qwindowtitle", "Anders", "-qwindowgeometry", "300x200+10+10", "-reverse",
        "-style", "windows"])
    window = game.main_window()
    game.wait_cells(ALL_BACKS)
    (x, y), _ = outer_geometry(window)
    check((x, y) == (277, 242), f"frame at {(x, y)}, expected (277, 242)")
    deal = main_buttons(game)["Deel Opnieuw"].queryComponent().getExtents(
        pyatspi.DESKTOP_COORDS)
    ox, oy = game.origin
    check((deal.x - ox, deal.y - oy) == DEAL_AGAIN[:2], "the layout was changed")


@wayland_case
def wayland_desktop(t):
    """On a Wayland desktop with XWayland the program takes X11 by itself: there its window
    opens at its own place, the frame's outer corner at 277,242, and not where the
    compositor would put it."""
    game = t.start(pairs_deck(t.dir))
    window = game.main_window()
    game.wait_cells(ALL_BACKS)
    (x, y), _ = outer_geometry(window)
    check((x, y) == (277, 242), f"frame at {(x, y)}, expected (277, 242)")


@xinerama_case
def box_on_the_second_head(t):
    """With two heads that only Xinerama tells apart (RandR knows one screen), a box stands in
    the middle of the head that holds the main window, frame included."""
    deck = one_name_deck(t.dir)
    game = t.start(deck)
    window = game.main_window()
    game.wait_cells(ALL_BACKS)
    # No window manager: the window goes where it is asked, wholly on the second head.
    xdotool("windowmove", window, SCREEN_SIZE[0] + 300, 200)
    deadline = time.monotonic() + SETTLE_SECONDS * 2
    while (origin := client_geometry(window)[0]) != (SCREEN_SIZE[0] + 300, 200):
        check(time.monotonic() < deadline, f"the window stayed at {origin}")
        time.sleep(0.03)
    Player(game, deck).turn_up(1)
    game.click_cell(2)
    box = game.wait_box(f"a box with {OLE!r}")
    game.wait_shown(box)
    (x, y), (w, h) = client_geometry(box_window(game))
    left, right, top, bottom = frame_extents(box_window(game))
    frame_centre = ((x - left) + (w + left + right) / 2, (y - top) + (h + top + bottom) / 2)
    head_centre = (SCREEN_SIZE[0] * 1.5, SCREEN_SIZE[1] / 2)
    # A pixel or two: an odd size is centred by whole pixels.
    check(all(abs(a - b) <= 2 for a, b in zip(frame_centre, head_centre)),
          f"frame centre {frame_centre}, second head's centre {head_centre}")
    game.dismiss(box, "Return")


@case
def title_of_a_program_file_with_a_leading_period(t):
    """A program file named ".tweelo" gives an empty title: the box caption is empty."""
    program = os.path.join(t.dir, ".tweelo")
    shutil.copy(ARGS.tweelo, program)
    deck = failing_deck(t.dir, "titel", None, None)
    game = t.start(deck, program=program)
    box = game.wait_box()
    check(box.caption == "", f"caption {box.caption!r}")
    # What the window manager shows as the caption, too.
    found = game.shown_windows("^$")
    check(len(found) == 1, f"{len(found)} windows without a caption")
    game.dismiss(box, "Return")


# --------------------------------------------------------------------------------------------
# Running


class Trial:
    """One case's folder and the programs it started."""

    def __init__(self, name):
        self.dir = tempfile.mkdtemp(prefix=f"tweelo-e2e-{name}-")
        self.games = []
        self.managers = []

    def start(self, deck, program=None, arguments=(), environment=None):
        game = Game(deck, self.dir, program, arguments, environment)
        self.games.append(game)
        return game

    def window_manager(self, rules=None):
        if SESSION_MANAGER:
            return SESSION_MANAGER
        manager = WindowManager(self.dir, rules=rules)
        self.managers.append(manager)
        return manager

    def logs(self):
        text = []
        for game in self.games:
            with open(game.log_path, errors="replace") as f:
                content = f.read().strip()
            if content:
                text.append(f"--- {os.path.basename(game.log_path)}\n{content}")
        return "\n".join(text)

    def close(self):
        for game in self.games:
            game.close()
        for manager in self.managers:
            manager.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def on_alarm(signum, frame):
    raise CaseTimeout(f"took more than {CASE_SECONDS} s")


def run_case(function, last):
    """Runs one case: "passed", "skipped", "failed", or "again" for a failure worth a second
    try (not `last`)."""
    trial = Trial(function.__name__)
    started = time.monotonic()
    signal.alarm(CASE_SECONDS)
    try:
        function(trial)
        signal.alarm(0)
        print(f"PASS {function.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
        return "passed"
    except Skip as reason:
        signal.alarm(0)
        print(f"SKIP {function.__name__}: {reason}", flush=True)
        return "skipped"
    except (Failure, CaseTimeout, Exception) as error:
        signal.alarm(0)
        again = not last and isinstance(error, (Failure, CaseTimeout))
        word = "FAIL (tried again)" if again else "FAIL"
        print(f"{word} {function.__name__} ({time.monotonic() - started:.1f} s): {error}",
              flush=True)
        if not isinstance(error, (Failure, CaseTimeout)):
            traceback.print_exc(file=sys.stdout)
        if ARGS.shots:
            os.makedirs(ARGS.shots, exist_ok=True)
            suffix = "-first" if again else ""
            shot = os.path.join(ARGS.shots, f"{function.__name__}{suffix}.png")
            # XWayland (22.1) crashes when its root window is read.
            screen = dict(os.environ, DISPLAY=SCREEN_DISPLAY or os.environ["DISPLAY"])
            subprocess.run(["import", "-window", "root", shot], capture_output=True,
                           env=screen)
            print(f"     screen at the failure: {shot}")
        logs = trial.logs()
        if logs:
            print(logs)
        return "again" if again else "failed"
    finally:
        trial.close()


def run_cases():
    signal.signal(signal.SIGALRM, on_alarm)
    selected = [c for c in CASES if (not ARGS.k or any(k in c.__name__ for k in ARGS.k)) and
                (ARGS.weston or not getattr(c, "wayland", False)) and
                ARGS.xinerama == getattr(c, "xinerama", False)]
    passed = failed = skipped = 0
    second_tries = []
    for function in selected:
        # What a window manager does with a window's requests depends on timing: a case that
        # fails on a busy machine runs once more, and the first failure is told all the same.
        for attempt in (1, 2):
            outcome = run_case(function, last=attempt == 2)
            if outcome != "again":
                break
            second_tries.append(function.__name__)
        if outcome == "passed":
            passed += 1
        elif outcome == "skipped":
            skipped += 1
        else:
            failed += 1
    if second_tries:
        print(f"tried twice, the first try failed: {', '.join(second_tries)}")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 0 if failed == 0 and passed > 0 else 1


def inside_session():
    """In the D-Bus session: start the accessibility bus, then play."""
    sys.stderr = sys.stdout  # the session's own stderr only carries the bus daemon's chatter
    runtime = tempfile.mkdtemp(prefix="tweelo-e2e-runtime-")
    os.chmod(runtime, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while "true" not in subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.a11y.Bus"], capture_output=True, text=True).stdout:
            if time.monotonic() > deadline or launcher.poll() is not None:
                print("the accessibility bus did not start")
                return 1
            time.sleep(0.05)
        global SESSION_MANAGER
        if ARGS.window_manager:
            SESSION_MANAGER = WindowManager(runtime, ARGS.window_manager)
        try:
            return run_cases()
        finally:
            if SESSION_MANAGER:
                SESSION_MANAGER.close()
    finally:
        launcher.terminate()
        launcher.wait()
        shutil.rmtree(runtime, ignore_errors=True)


def with_own_display(argv):
    """Starts an X server on a free display, and this script again inside a D-Bus session
    of its own on it."""
    heads = 2 if ARGS.xinerama else 1
    started = start_xvfb((SCREEN_SIZE[0] * heads, SCREEN_SIZE[1]))
    if started is None:
        print("Xvfb did not start")
        return 1
    xvfb, display = started
    weston = runtime = xephyr = None
    try:
        if ARGS.xinerama:
            started = start_xephyr(display, heads, SCREEN_SIZE)
            if started is None:
                print("Xephyr did not start")
                return 1
            xephyr, display = started
        env = dict(os.environ, DISPLAY=display, TWEELO_E2E_INSIDE="1")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if ARGS.weston:
            runtime = tempfile.mkdtemp(prefix="tweelo-e2e-weston-")
            log_path = os.path.join(runtime, "weston.log")
            started = start_weston(display, SCREEN_SIZE, runtime, log_path)
            if started is None:
                with open(log_path, errors="replace") as log:
                    print(f"weston did not start:\n{log.read().strip()}")
                return 1
            weston, socket, xwayland = started
            env.update(DISPLAY=xwayland, WAYLAND_DISPLAY=socket, TWEELO_E2E_SCREEN=display)
        session = subprocess.Popen(["dbus-run-session", "--", sys.executable,
                                    os.path.abspath(__file__), *argv], env=env,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            return session.wait()
        finally:
            # A service the bus started on a window manager's call (KWin asks for KDE's
            # splash screen, which then waits a minute for it) outlives the bus, holding
            # the output open: the session's whole process group ends with it.
            try:
                os.killpg(session.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    finally:
        if xephyr:
            stop_xvfb(xephyr)
        if weston:
            stop_weston(weston)
        if runtime:
            shutil.rmtree(runtime, ignore_errors=True)
        stop_xvfb(xvfb)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tweelo", required=True, help="the Tweelo program")
    parser.add_argument("--background", required=True, help="resources/achtergrond.jpg")
    parser.add_argument("--shots", help="folder for a screenshot of each failed case")
    parser.add_argument("-k", action="append", help="run only cases whose name has this")
    parser.add_argument("--window-manager", nargs="?", const="openbox",
                        choices=sorted(WINDOW_MANAGERS),
                        help="play every case under a window manager (openbox unless named)")
    parser.add_argument("--weston", action="store_true",
                        help="play on a Wayland desktop: weston with XWayland, inside Xvfb")
    parser.add_argument("--xinerama", action="store_true",
                        help="play the two-head cases: Xephyr with two heads joined by "
                             "Xinerama, inside Xvfb")
    ARGS = parser.parse_args()
    ARGS.tweelo = os.path.abspath(ARGS.tweelo)
    ARGS.background = os.path.abspath(ARGS.background)
    if os.environ.get("TWEELO_E2E_INSIDE") != "1":
        return with_own_display(sys.argv[1:])
    global SCREEN_DISPLAY
    SCREEN_DISPLAY = os.environ.get("TWEELO_E2E_SCREEN")
    return inside_session()


if __name__ == "__main__":
    sys.exit(main())
