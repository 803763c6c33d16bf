#!/usr/bin/env python3
"""Drives the desktop windows with real X input (xdotool) under a private Xvfb.

    harness.py vellor VELLOR RESOURCES SCRIPT WORKDIR
    harness.py browser VELLOR_BROWSER WORKDIR
    harness.py placement VELLOR RESOURCES WORKDIR

vellor: runs `vellor` in a window (SDL2) on RESOURCES with SCRIPT, `--ads none` and a fresh
data directory in WORKDIR (and the options of a first line "# vellor: OPTIONS" of SCRIPT).
A line "# scale: N" at the top of SCRIPT runs it on a desktop scaled N times (GDK_SCALE=N):
the window then has N pixels per coordinate that `where` reports, and the harness acts at
the pixels. The script decides what happens when: every `where TARGET` line
it prints is the cue for the next thing a person does, written in the script on that line
as a comment `# then: ACTION`:

    click                    move the mouse to the point and press the left button
    back button              the same with the mouse's back button (X button 8)
    double click             the same twice in a row (triple click: three times)
    ctrl+wheel up N          hold Ctrl and turn the wheel N steps up there (down: down)
    drag DX DY               press there, move by DX, DY pixels (right, down) and let go
    resize W H               make the window W x H pixels, as a person dragging its corner
    type "TEXT"              type the text on the keyboard
    key NAME                 press and release a key or chord (X key names: Escape, Return,
                             Page_Down, ctrl+v, alt+Left, shift+Tab, ...)
    expect wider             the target is wider than at its previous `where` line
    expect window title "T"  the window manager sees the title T on the window
    expect window size W H   the window is W x H pixels on the screen
    expect sharp text there  the target's text shows detail finer than one coordinate:
                             of its 2 x 2 pixel blocks that are not all background, at
                             least a tenth are not of one colour (a picture drawn at one
                             pixel a coordinate and stretched has none)
    expect screenshot "F" W H  the script's screenshot F (in WORKDIR) is W x H pixels
    close the window         ask the window to close, as a window manager does

and the script awaits the effect (`await visible/hidden/changed/focus`), so nothing here
sleeps for a guessed time. Effects the application's UI tree does not show are awaited
here, in the window's picture of the target's box, after the action and a ';':

    await black there        something near-black shows in the box (no black: it goes)
    await moving there       the box's picture changed MOVING_CHANGES times
    await still there        the box's picture stayed the same for 0.3 s

The run passes when vellor exits with 0 after every cue was acted on.

placement: starts `vellor` without a script three times on a 1024x768 screen, one data
directory for all: the first window must fit the screen (a phone shape, centred); moved and
resized, then ended with ctrl+q, the next window must open where that one was; moved off the
screen and closed, the next one must be the first again.

browser: serves a page on 127.0.0.1 and opens it in `vellor-browser` three times, ending it
with the Escape key, with a click on the bar's back button and by closing the window; each
time the window must report what the application expects on stdout ("loaded URL" first,
then "back" and "closed" for Escape, "closed" alone otherwise) and exit with 0. The window
must be titled with the page's title; the first one is given a window of the test's to stand
over (--parent-window) and must be transient for it and centred on it.

Exit status: 0 pass, 1 fail, 77 skip (no Xvfb or no xdotool). Every wait is bounded.
"""
import ctypes
import http.server
import os
import queue
import re
import select
import shlex
import shutil
import struct
import subprocess
import sys
import threading
import time
import zlib

SKIP = 77
SCREEN = "1280x1024x24"
RUN_TIMEOUT_S = 240      # one whole vellor run
LINE_TIMEOUT_S = 120     # the next line of a program on stdout
WINDOW_TIMEOUT_S = 30    # a program's window to be mapped
XDOTOOL_TIMEOUT_S = 20   # one xdotool call


def fail(message):
    print(f"harness: FAIL: {message}", file=sys.stderr, flush=True)
    sys.exit(1)


def log(message):
    print(f"harness: {message}", file=sys.stderr, flush=True)


class Xvfb:
    """An X server of our own on a display number it picks itself (-displayfd)."""

    def __init__(self, screen=SCREEN):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], deadline - time.monotonic())
            if not ready:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            fail("Xvfb did not say which display it took")
        self.display = ":" + number.strip().decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class XImage(ctypes.Structure):  # the leading fields of Xlib's XImage
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Desktop:
    """Real input on one display: xdotool for the mouse and the keyboard, Xlib for a close."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("GDK_SCALE", None)  # a desktop scale only where a script asks for one
        # Without a session bus, D-Bus clients (SDL's, as the window opens) fork to autolaunch
        # one through the X server; a fork while other threads allocate can leave the child
        # stuck before its exec under the sanitizers, and the program waiting on it for good.
        # A test desktop has no bus: say so, and connecting fails at once.
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/vellor-tests-have-no-session-bus"
        self.display = display

    def xdotool(self, *args):
        try:
            done = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                                  timeout=XDOTOOL_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            fail(f"xdotool {' '.join(map(str, args))} did not finish")
        if done.returncode != 0:
            fail(f"xdotool {' '.join(map(str, args))}: {done.stderr.strip()}")
        return done.stdout

    def window_of(self, process):
        """The mapped window of a process, polled until it is there. Asked again before each
        action: a program may map a short-lived window of its own before its real one."""
        deadline = time.monotonic() + WINDOW_TIMEOUT_S
        while time.monotonic() < deadline:
            if process.poll() is not None:
                fail(f"{process.args[0]} ended (status {process.returncode}) before its window showed")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                                   env=self.env, capture_output=True, text=True, timeout=XDOTOOL_TIMEOUT_S)
            ids = found.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.1)
        fail(f"no window of {process.args[0]} within {WINDOW_TIMEOUT_S}s")

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        g = dict(re.findall(r"(\w+)=(-?\d+)", self.xdotool("getwindowgeometry", "--shell", window)))
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def await_geometry(self, window, wanted, what):
        """Polls until the window has the geometry `wanted` (a predicate or a tuple)."""
        test = wanted if callable(wanted) else (lambda g: g == wanted)
        deadline = time.monotonic() + WINDOW_TIMEOUT_S
        while not test(now := self.geometry(window)):
            if time.monotonic() > deadline:
                fail(f"{what}: the window is at {now}, not {wanted if not callable(wanted) else 'as expected'}")
            time.sleep(0.1)
        return now

    def focus(self, window):
        # No window manager: the keyboard goes where the focus is set.
        self.xdotool("windowfocus", "--sync", window)

    def click(self, window, x, y, times=1, button=1):
        self.xdotool("mousemove", "--window", window, x, y)
        # Clicks in a row 80 ms apart: a double or triple click for the application.
        self.xdotool("click", "--repeat", str(times), "--delay", "80", str(button))

    def drag(self, window, x, y, dx, dy, moves=8):
        self.xdotool("mousemove", "--window", window, x, y)
        self.xdotool("mousedown", "1")
        for i in range(1, moves + 1):
            self.xdotool("mousemove", "--window", window, x + dx * i // moves, y + dy * i // moves)
        self.xdotool("mouseup", "1")

    def ctrl_wheel(self, window, x, y, steps):
        self.focus(window)
        self.xdotool("mousemove", "--window", window, x, y)
        button = "4" if steps > 0 else "5"
        self.xdotool("keydown", "ctrl", "click", "--repeat", abs(steps), "--delay", "40", button, "keyup", "ctrl")

    def key(self, window, name):
        self.focus(window)
        self.xdotool("key", name)

    def type(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", "40", text)

    def x11(self):
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            fail(f"cannot open the display {self.display}")
        return x11, dpy

    def grab(self, window):
        """What the window shows: (width, height, pixel(x, y) -> (r, g, b))."""
        geometry = dict(re.findall(r"(\w+)=(\d+)", self.xdotool("getwindowgeometry", "--shell", window)))
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])

        x11, dpy = self.x11()
        try:
            x11.XGetImage.restype = ctypes.POINTER(XImage)
            x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
            image = x11.XGetImage(dpy, int(window), 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
            if not image:
                fail("XGetImage could not read the window")
            try:
                i = image.contents
                if i.bits_per_pixel != 32 or i.byte_order != 0:
                    fail(f"a {i.bits_per_pixel}-bit image of byte order {i.byte_order}: expected 32-bit LSB first")
                stride = i.bytes_per_line
                data = ctypes.string_at(i.data, stride * height)
            finally:
                x11.XDestroyImage(image)
        finally:
            x11.XCloseDisplay(dpy)

        def pixel(x, y):
            o = y * stride + x * 4
            return data[o + 2], data[o + 1], data[o]  # B G R X in memory

        return width, height, pixel

    def save_png(self, window, path):
        width, height, pixel = self.grab(window)
        rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

    def stand_in(self, x, y, width, height):
        """Maps a plain window of the test's own there, for another to stand over; returns
        (its id, a function that reads a window's WM_TRANSIENT_FOR, a function that ends it)."""
        x11, dpy = self.x11()
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XGetTransientForHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]
        window = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), x, y, width, height, 0, 0, 0x808080)
        x11.XMapWindow(dpy, window)
        x11.XSync(dpy, 0)

        def transient_for(other):
            parent = ctypes.c_ulong(0)
            x11.XGetTransientForHint(dpy, int(other), ctypes.byref(parent))
            return parent.value

        return window, transient_for, lambda: x11.XCloseDisplay(dpy)

    def title(self, window):
        """The window's title as window managers read it: _NET_WM_NAME (UTF-8), else WM_NAME."""
        x11, dpy = self.x11()
        try:
            x11.XInternAtom.restype = ctypes.c_ulong
            x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            x11.XGetWindowProperty.argtypes = [
                ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
            x11.XFree.argtypes = [ctypes.c_void_p]
            kind, fmt, count, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                              ctypes.c_void_p())
            name = x11.XInternAtom(dpy, b"_NET_WM_NAME", 0)
            utf8 = x11.XInternAtom(dpy, b"UTF8_STRING", 0)
            ok = x11.XGetWindowProperty(dpy, int(window), name, 0, 1024, 0, utf8, ctypes.byref(kind),
                                        ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                        ctypes.byref(data))
            if ok == 0 and data.value and count.value:
                text = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
                x11.XFree(data)
                return text
            if data.value:
                x11.XFree(data)
        finally:
            x11.XCloseDisplay(dpy)
        return self.xdotool("getwindowname", window).strip()

    def close(self, window):
        """Sends WM_DELETE_WINDOW, what a window manager sends for its close button."""
        x11, dpy = self.x11()
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

        try:
            event = Event()
            m = event.message
            m.type = 33  # ClientMessage
            m.window = int(window)
            m.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            m.format = 32
            m.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            m.data[1] = 0  # CurrentTime
            if not x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event)):
                fail("XSendEvent refused the close request")
            x11.XFlush(dpy)
        finally:
            x11.XCloseDisplay(dpy)


def print_stacks(pid):
    """What every thread of a program that went silent is doing, for the failure's log."""
    if not shutil.which("gdb"):
        log("gdb is not installed: no stacks of the silent program")
        return
    try:
        out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 20"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        log("gdb did not end within 60 s")
        return
    log(f"stacks of the silent program (pid {pid}):")
    for line in out.splitlines():
        if line.startswith(("#", "Thread")):
            log(f"  {line}")


class Lines:
    """A program's stdout, line by line, read on a thread so that reads have a deadline."""

    def __init__(self, stream, echo_prefix, on_silence=None):
        self.queue = queue.Queue()
        self.prefix = echo_prefix
        self.on_silence = on_silence

        def pump():
            for line in stream:
                self.queue.put(line.rstrip("\n"))
            self.queue.put(None)

        threading.Thread(target=pump, daemon=True).start()

    def next(self, timeout_s=LINE_TIMEOUT_S):
        try:
            line = self.queue.get(timeout=timeout_s)
        except queue.Empty:
            if self.on_silence:
                self.on_silence()
            fail(f"no line from the program within {timeout_s}s")
        if line is not None:
            log(f"{self.prefix}: {line}")
        return line


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# --- vellor ---------------------------------------------------------------------------------

WHERE = re.compile(r"^where (.+) (-?\d+) (-?\d+) (\d+) (\d+)$")
CUE = re.compile(r"^\s*where\s+(.*?)\s*#\s*then:\s*(.+?)\s*$")


def read_cues(script):
    """The person's actions of the script, in order: (line number, target as written, action)."""
    cues = []
    with open(script) as f:
        for number, line in enumerate(f, 1):
            if not re.match(r"^\s*where\b", line):
                continue
            m = CUE.match(line)
            if not m:
                fail(f"{script}:{number}: a where line needs '# then: ACTION'")
            cues.append((number, m.group(1), m.group(2)))
    return cues


BLACK = 50          # a channel at most this dark: the play icon's triangle, nothing of the clip
MOVING_CHANGES = 10  # distinct pictures: at least that many frames of the clip (25 a second) went by
PICTURE_TIMEOUT_S = 30


def box_pixels(desktop, window, box):
    """The pixels of the box (left, top, width, height) as the window shows them now."""
    width, height, pixel = desktop.grab(window)
    left, top, w, h = box
    return [pixel(x, y) for y in range(max(0, top), min(height, top + h))
            for x in range(max(0, left), min(width, left + w))]


def await_picture(desktop, window, box, step):
    """Polls what the window shows in the box until the step's condition holds."""
    deadline = time.monotonic() + PICTURE_TIMEOUT_S
    has_black = lambda pixels: any(max(p) <= BLACK for p in pixels)
    if step in ("await black there", "await no black there"):
        want = step == "await black there"
        while has_black(box_pixels(desktop, window, box)) != want:
            if time.monotonic() > deadline:
                fail(f"{step}: not within {PICTURE_TIMEOUT_S}s")
            time.sleep(0.05)
    elif step == "await moving there":
        previous, changes = box_pixels(desktop, window, box), 0
        while changes < MOVING_CHANGES:
            if time.monotonic() > deadline:
                fail(f"{step}: the picture changed {changes} times in {PICTURE_TIMEOUT_S}s")
            time.sleep(0.02)
            now = box_pixels(desktop, window, box)
            if now != previous:
                changes, previous = changes + 1, now
    elif step == "await still there":
        while True:
            before = box_pixels(desktop, window, box)
            time.sleep(0.3)
            if box_pixels(desktop, window, box) == before:
                break
            if time.monotonic() > deadline:
                fail(f"{step}: the picture kept changing for {PICTURE_TIMEOUT_S}s")
    else:
        fail(f"unknown step '{step}'")


def act(desktop, window, action, x, y, width, height, last_width, workdir):
    """Does what a cue says: one action, then the awaits that follow it (';' between)."""
    steps = [step.strip() for step in action.split(";")]
    box = (x - width // 2, y - height // 2, width, height)
    if not steps[0].startswith("await "):
        act_once(desktop, window, steps.pop(0), x, y, width, last_width, box, workdir)
    for step in steps:
        if not step.startswith("await "):
            fail(f"'{action}': only awaits may follow the first step")
        await_picture(desktop, window, box, step)


def png_size(path):
    """(width, height) of a PNG file, from its header."""
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError as e:
        fail(f"cannot read {path}: {e}")
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        fail(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def detailed_blocks(desktop, window, box):
    """(blocks of 2 x 2 pixels in the box not all of its most common colour, those of them
    not of one colour)."""
    width, height, pixel = desktop.grab(window)
    left, top, w, h = box
    left, top = max(0, left) & ~1, max(0, top) & ~1
    right, bottom = min(width, left + w), min(height, top + h)
    counts = {}
    for y in range(top, bottom):
        for x in range(left, right):
            counts[pixel(x, y)] = counts.get(pixel(x, y), 0) + 1
    background = max(counts, key=counts.get)
    inked = mixed = 0
    for y in range(top, bottom - 1, 2):
        for x in range(left, right - 1, 2):
            block = {pixel(x, y), pixel(x + 1, y), pixel(x, y + 1), pixel(x + 1, y + 1)}
            if block != {background}:
                inked += 1
                mixed += len(block) > 1
    return inked, mixed


def act_once(desktop, window, action, x, y, width, last_width, box, workdir):
    if action == "click":
        desktop.click(window, x, y)
    elif action == "back button":
        desktop.click(window, x, y, button=8)
    elif m := re.fullmatch(r"(double|triple) click", action):
        desktop.click(window, x, y, 2 if m.group(1) == "double" else 3)
    elif m := re.fullmatch(r"ctrl\+wheel (up|down) (\d+)", action):
        steps = int(m.group(2))
        desktop.ctrl_wheel(window, x, y, steps if m.group(1) == "up" else -steps)
    elif m := re.fullmatch(r"drag (-?\d+) (-?\d+)", action):
        desktop.drag(window, x, y, int(m.group(1)), int(m.group(2)))
    elif m := re.fullmatch(r'type "(.*)"', action):
        desktop.type(window, m.group(1))
    elif m := re.fullmatch(r"key ([\w+]+)", action):
        desktop.key(window, m.group(1))
    elif m := re.fullmatch(r"resize (\d+) (\d+)", action):
        desktop.xdotool("windowsize", window, m.group(1), m.group(2))
    elif m := re.fullmatch(r'expect window title "(.*)"', action):
        title = desktop.title(window)
        if title != m.group(1):
            fail(f"expected the window titled {m.group(1)!r}, found {title!r}")
    elif m := re.fullmatch(r"expect window size (\d+) (\d+)", action):
        wanted = (int(m.group(1)), int(m.group(2)))
        desktop.await_geometry(window, lambda g: g[2:] == wanted, "expect window size")
    elif action == "expect sharp text there":
        inked, mixed = detailed_blocks(desktop, window, box)
        if inked < 20 or mixed * 10 < inked:
            fail(f"expected sharp text in {box}: {mixed} of {inked} inked 2 x 2 blocks show detail")
        log(f"sharp text: {mixed} of {inked} inked 2 x 2 blocks show detail")
    elif m := re.fullmatch(r'expect screenshot "(.+)" (\d+) (\d+)', action):
        found = png_size(os.path.join(workdir, m.group(1)))
        if found != (int(m.group(2)), int(m.group(3))):
            fail(f"expected the screenshot {m.group(1)} {m.group(2)} x {m.group(3)} pixels, found {found}")
    elif action == "expect wider":
        if last_width is None or width <= last_width:
            fail(f"expected the target wider than {last_width} pixels, found {width}")
    elif action == "close the window":
        desktop.close(window)
    else:
        fail(f"unknown action '{action}'")


def run_vellor(vellor, resources, script, workdir):
    cues = read_cues(script)
    data = os.path.join(workdir, "data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(workdir, exist_ok=True)
    x = Xvfb()
    desktop = Desktop(x.display)
    process = None
    try:
        with open(script) as f:
            lines = f.read().splitlines()
        first = lines[0] if lines else ""
        head = [line for line in lines[:10] if line.startswith("#")]
        extra = shlex.split(first[len("# vellor:"):]) if first.startswith("# vellor:") else []
        scale = 1
        for line in head:
            if line.startswith("# scale:"):
                scale = int(line[len("# scale:"):])
                desktop.env["GDK_SCALE"] = str(scale)
        command = [vellor, "--resources", resources, "--data-dir", data, "--ads", "none", *extra, "--script", script]
        log(f"DISPLAY={x.display} {shlex.join(command)}")
        process = subprocess.Popen(command, cwd=workdir, env=desktop.env, stdout=subprocess.PIPE, text=True)
        lines = Lines(process.stdout, "vellor", on_silence=lambda: print_stacks(process.pid))
        widths = {}
        deadline = time.monotonic() + RUN_TIMEOUT_S
        done = 0
        while True:
            line = lines.next(max(1.0, min(LINE_TIMEOUT_S, deadline - time.monotonic())))
            if line is None:
                break
            m = WHERE.match(line)
            if not m:
                continue
            if done == len(cues):
                fail(f"vellor printed '{line}' after the script's last cue")
            number, target, action = cues[done]
            if m.group(1) != target:
                fail(f"{script}:{number}: expected the cue for {target}, found '{line}'")
            # Window coordinates to the screen's pixels.
            px, py, width, height = (int(m.group(i)) * scale for i in range(2, 6))
            log(f"{script}:{number}: {action} at {px}, {py}")
            act(desktop, desktop.window_of(process), action, px, py, width, height, widths.get(target), workdir)
            widths[target] = width
            done += 1
        try:
            status = process.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            fail("vellor did not end")
        if status != 0:
            fail(f"vellor exited with {status}")
        if done != len(cues):
            fail(f"the run ended after {done} of the script's {len(cues)} cues")
        log(f"pass: {done} cues acted on")
    finally:
        if process:
            stop(process)
        x.stop()


# --- the window's placement -----------------------------------------------------------------

PLACEMENT_SCREEN = (1024, 768)


def run_placement(vellor, resources, workdir):
    data = os.path.join(workdir, "data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(workdir, exist_ok=True)
    sw, sh = PLACEMENT_SCREEN
    x = Xvfb(f"{sw}x{sh}x24")
    desktop = Desktop(x.display)
    command = [vellor, "--resources", resources, "--data-dir", data, "--ads", "none"]

    def start(what):
        log(f"{what}: DISPLAY={x.display} {shlex.join(command)}")
        process = subprocess.Popen(command, cwd=workdir, env=desktop.env, stdout=subprocess.DEVNULL)
        return process, desktop.window_of(process)

    def end(process, window, what, quit_key=False):
        if quit_key:
            desktop.key(window, "ctrl+q")
        else:
            desktop.close(window)
        try:
            status = process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail(f"{what}: vellor did not end after {'ctrl+q' if quit_key else 'its window was closed'}")
        if status != 0:
            fail(f"{what}: vellor exited with {status}")

    def fits(g):
        gx, gy, gw, gh = g
        centred = abs(gx + gw / 2 - sw / 2) <= 2 and abs(gy + gh / 2 - sh / 2) <= 2
        return gh <= sh * 0.9 + 1 and gh >= 480 and abs(gw / gh - 540 / 960) < 0.01 and centred

    process = None
    try:
        process, window = start("first start")
        first = desktop.await_geometry(window, fits, "first start: a phone shape that fits the screen, centred")
        log(f"first start: {first}")
        moved = (100, 50, 600, 700)
        desktop.xdotool("windowsize", window, moved[2], moved[3])
        desktop.xdotool("windowmove", window, moved[0], moved[1])
        desktop.await_geometry(window, moved, "moved and resized")
        end(process, window, "first start", quit_key=True)

        process, window = start("second start")
        desktop.await_geometry(window, moved, "second start: where the first window was closed")
        desktop.xdotool("windowmove", window, 3000, 3000)
        desktop.await_geometry(window, lambda g: g[:2] == (3000, 3000), "moved off the screen")
        end(process, window, "second start")

        process, window = start("third start")
        desktop.await_geometry(window, first, "third start: off the screen is not used")
        end(process, window, "third start")
        process = None
        log("pass: the window fits the screen, comes back where it was, and not off the screen")
    finally:
        if process:
            stop(process)
        x.stop()


# --- vellor-browser -------------------------------------------------------------------------

PAGE = b"<html><head><title>Offer</title></head><body><h1>Offer</h1><p>A page of the test.</p></body></html>"


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


TOOLKIT_LIBRARIES = ["libfontconfig.so", "libdbus-1.so", "libglib-2.0.so", "libgobject-2.0.so", "libgio-2.0.so",
                     "libgtk-3.so", "libgdk-3.so", "libpango", "libharfbuzz.so", "libwebkit2gtk", "libjavascriptcoregtk"]
BAR = (0x33, 0x66, 0x99)      # --bar-color, a colour no theme draws by itself
LABEL = (0xFF, 0xFF, 0xFF)    # --text-color


def shown(desktop, window):
    """What the window shows of the bar and the page: (the back label's box, page drawn).

    The bar runs along the top of the window in BAR; the back button's label is the only
    thing drawn on its left half (the page has no title). The page's heading is dark text
    on white at the top left below the bar."""
    width, height, pixel = desktop.grab(window)
    bar_rows = 0
    while bar_rows < height and pixel(0, bar_rows) == BAR:
        bar_rows += 1
    box = None
    for y in range(bar_rows):
        for x in range(width // 2):
            if pixel(x, y) != BAR:
                box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else (x, y, x, y)
    page = bar_rows > 0 and any(max(pixel(x, y)) < 80 for y in range(bar_rows, min(height, bar_rows + 80), 2)
                                for x in range(0, min(width, 200), 2))
    return (box if bar_rows >= 10 else None), page


def wait_until_drawn(desktop, window, picture):
    """Polls the window until it shows the bar with its back button and the page; returns
    the back button's centre. The picture is saved either way."""
    deadline = time.monotonic() + WINDOW_TIMEOUT_S
    box, page = None, False
    while time.monotonic() < deadline and not (box and page):
        box, page = shown(desktop, window)
        if not (box and page):
            time.sleep(0.1)
    desktop.save_png(window, picture)
    if not box:
        fail(f"the browser window shows no bar with a back button (see {picture})")
    if not page:
        fail(f"the browser window does not show the page (see {picture})")
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def run_browser(browser, workdir):
    os.makedirs(workdir, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/offer"
    x = Xvfb()
    desktop = Desktop(x.display)
    env = dict(desktop.env)
    if os.geteuid() == 0:
        # WebKit's own sandbox cannot start as root inside a container; only then is it
        # waived, for this test's windows alone.
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    # In a sanitizer build the leak checker runs at the window's exit; the toolkit's own
    # libraries keep caches until the process ends. Only their allocations are let go.
    suppressions = os.path.join(workdir, "toolkit-leaks.supp")
    with open(suppressions, "w") as f:
        f.write("".join(f"leak:{lib}\n" for lib in TOOLKIT_LIBRARIES))
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={suppressions}"]))
    endings = [
        ("escape", "Escape", lambda w, back: desktop.key(w, "Escape"), ["back", "closed"]),
        ("back-button", "the back button", lambda w, back: desktop.click(w, *back), ["closed"]),
        ("close", "closing the window", lambda w, back: desktop.close(w), ["closed"]),
    ]
    parent_box = (400, 100, 700, 900)
    parent, transient_for, end_parent = desktop.stand_in(*parent_box)
    try:
        for slug, name, end, expected in endings:
            over = ["--parent-window=%d" % parent] if slug == "escape" else []
            command = [browser, *over, "--back-text=Back", "--bar-color=#%02X%02X%02X" % BAR,
                       "--text-color=#%02X%02X%02X" % LABEL, "--", url]
            log(f"{name}: DISPLAY={x.display} {shlex.join(command)}")
            process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True, cwd=workdir)
            try:
                lines = Lines(process.stdout, "vellor-browser")
                window = desktop.window_of(process)
                first = lines.next()
                if first != f"loaded {url}":
                    fail(f"{name}: expected 'loaded {url}' first, found {first!r}")
                back = wait_until_drawn(desktop, window, os.path.join(workdir, f"browser-{slug}.png"))
                title = desktop.title(window)
                if title != "Offer \u2014 Vellor":
                    fail(f"{name}: the window is titled {title!r}, not after its page")
                if over:
                    if transient_for(window) != parent:
                        fail(f"{name}: the window is not transient for the application's window")
                    bx, by, bw, bh = desktop.geometry(window)
                    px, py, pw, ph = parent_box
                    if abs((bx + bw / 2) - (px + pw / 2)) > 2 or abs((by + bh / 2) - (py + ph / 2)) > 2:
                        fail(f"{name}: the window at {(bx, by, bw, bh)} is not centred on {parent_box}")
                end(window, back)
                seen = []
                while len(seen) < len(expected) + 1:
                    line = lines.next()
                    if line is None:
                        break
                    seen.append(line)
                if seen != expected:
                    fail(f"{name}: expected {expected} after the page loaded, found {seen}")
                status = process.wait(timeout=30)
                if status != 0:
                    fail(f"{name}: vellor-browser exited with {status}")
            finally:
                stop(process)
        log("pass: Escape, the back button and the window's close each ended the window")
    finally:
        end_parent()
        server.shutdown()
        x.stop()


def main(argv):
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"harness: skip: {tool} is not installed", file=sys.stderr)
            return SKIP
    if len(argv) == 6 and argv[1] == "vellor":
        run_vellor(*argv[2:])
    elif len(argv) == 4 and argv[1] == "browser":
        run_browser(*argv[2:])
    elif len(argv) == 5 and argv[1] == "placement":
        run_placement(*argv[2:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
