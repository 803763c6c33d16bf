#!/usr/bin/env python3
"""What a person pays for the desktop window: the real `vellor` under a private Xvfb.

    bench/window_figures.py [--vellor build/release/vellor] [--resources resources]
                            [--seconds 10] [--runs 3] [--only NAME ...] [--pages N] [--cold]

Figures (each the median of --runs runs; one line each, `name: value  (goal)`):

  first_frame_s      start of the process to the first painted (non-black) picture of
                     its window, read from the X server
  first_frame_cpu_s  the CPU time (all threads) the process had used when that picture was
                     seen: on a machine busy with other work the wall time grows, this less
  idle_menu_cpu      CPU time (user + system, /proc/PID/stat) of the idle main menu over
                     --seconds, as a share of one core; the consent question was answered
                     in the data directory beforehand, so nothing moves on screen
  idle_list_cpu      the same with a section of 10,000 pages open (a generated guide,
                     reached with real clicks)
  video_page_cpu     the same on a page whose video plays (reached with real clicks at the
                     places a headless run reports with `where`), over 3 s of the 4 s clip
                     (the window's picture must move meanwhile)
  menu_ready_s       start of the process to the main menu painted as it stands when idle
                     (the picture read from the X server equals the settled menu's) and
                     taking taps: the time of the first click on its first button that
                     changes the picture (clicks repeat until one does)
  idle_menu_pss_mib  proportional set size (/proc/PID/smaps_rollup) of the idle main menu

With --pages N the guide is the shipped one with N generated pages (as bench/startup.py
makes it); the headless run that answers the consent question leaves the compiled catalogue
in the data directory, so the window start is a warm one, unless --cold removes it first.

Adding a figure: write a function `figure_NAME(ctx) -> (value, unit, goal text)` below
and add it to FIGURES; `ctx` has the paths, a prepared data directory (`ctx.data_dir()`),
`ctx.start()` for a running vellor in a window, `ctx.cpu_share(process, seconds)` and
`ctx.probe` (one X connection: find, read and click a window within milliseconds).

Exit status: 0 after printing the figures (a goal missed is printed, not failed: this
measures, the issue note records), 77 when Xvfb or xdotool is missing, 1 on a broken run.
"""
import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "e2e-window"))
import harness  # noqa: E402  (Xvfb, xdotool and X pixel reading shared with the window tests)
import startup  # noqa: E402  (the generated guide of N pages)

SIZE = "540x960"
CLK_TCK = os.sysconf("SC_CLK_TCK")
FIRST_FRAME_TIMEOUT_S = 30
SETTLE_S = 2.0          # after the first frame: start-up animations and loads end
MENU_TIMEOUT_S = 60
SAMPLE_STEP = 8         # pixels between the points two pictures are compared at
FIRST_BUTTON = '"Browsing the guide"'
VIDEO_START_S = 0.3     # after the click that starts the shipped clip (4 s long)
VIDEO_MEASURE_S = 3.0   # of its playing


class XWindowAttributes(ctypes.Structure):  # the leading fields of Xlib's XWindowAttributes
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XProbe:
    """One connection to the X server for finding, reading and clicking a window, so that a
    figure waits a few milliseconds for what it looks at, not for a new xdotool each time."""

    IS_VIEWABLE = 2

    def __init__(self, display):
        x = self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                         ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XGetImage.restype = ctypes.POINTER(harness.XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(harness.XImage)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        # A window that goes away between two requests is not an error worth ending on.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self._on_error)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            harness.fail(f"cannot open the display {display}")
        self.root = x.XDefaultRootWindow(self.dpy)
        self.pid_atom = x.XInternAtom(self.dpy, b"_NET_WM_PID", 0)

    def _pid_of(self, window):
        x = self.x11
        kind, fmt, count, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x.XGetWindowProperty(self.dpy, window, self.pid_atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
            return None
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        x.XFree(data)
        return pid

    def window_of(self, pid):
        """The viewable top-level window of the process, or None."""
        x = self.x11
        root, parent, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n)):
            return None
        found = None
        try:
            for i in range(n.value):
                w = children[i]
                if self._pid_of(w) == pid:
                    attrs = XWindowAttributes()
                    if x.XGetWindowAttributes(self.dpy, w, ctypes.byref(attrs)) and attrs.map_state == self.IS_VIEWABLE:
                        found = w
        finally:
            if children:
                x.XFree(children)
        return found

    def grab(self, window):
        """(width, height, stride, bytes) of what the window shows (B G R X per pixel), or None."""
        x = self.x11
        attrs = XWindowAttributes()
        if not x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return None
        image = x.XGetImage(self.dpy, window, 0, 0, attrs.width, attrs.height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        try:
            i = image.contents
            if i.bits_per_pixel != 32 or i.byte_order != 0:
                harness.fail(f"a {i.bits_per_pixel}-bit image of byte order {i.byte_order}: expected 32-bit LSB first")
            return attrs.width, attrs.height, i.bytes_per_line, ctypes.string_at(i.data, i.bytes_per_line * attrs.height)
        finally:
            x.XDestroyImage(image)

    def sampled(self, window):
        """Every SAMPLE_STEP-th pixel of every SAMPLE_STEP-th row, as one comparable value."""
        grabbed = self.grab(window)
        if grabbed is None:
            return None
        width, height, stride, data = grabbed
        rows = [data[y * stride:y * stride + width * 4] for y in range(0, height, SAMPLE_STEP)]
        return b"".join(row[c::SAMPLE_STEP * 4] for row in rows for c in range(3))

    def park_pointer(self):
        """The pointer to the screen's far corner, off any window (a hover shows in the picture)."""
        self.x11.XDisplayWidth.argtypes = self.x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        width, height = self.x11.XDisplayWidth(self.dpy, 0), self.x11.XDisplayHeight(self.dpy, 0)
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, width - 1, height - 1, 0)
        self.x11.XSync(self.dpy, 0)

    def click(self, window, x, y):
        """A press and release of the first button at (x, y) of the window, sent at once."""
        sx, sy, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.dpy, window, self.root, x, y, ctypes.byref(sx), ctypes.byref(sy), ctypes.byref(child))
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, sx.value, sy.value, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XSync(self.dpy, 0)


def cpu_seconds(pid):
    """User + system CPU time of a process so far (all its threads)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


class Context:
    def __init__(self, args, display, workdir):
        self.args = args
        self.desktop = harness.Desktop(display)
        self.probe = XProbe(display)
        self.workdir = workdir
        self.runs = 0

    def data_dir(self, consent_answered=True):
        """A fresh data directory; with the consent question answered by a headless run."""
        self.runs += 1
        path = os.path.join(self.workdir, f"data{self.runs}")
        os.makedirs(path)
        if consent_answered:
            self.headless(path, os.path.join(HERE, "window", "answer-consent.vls"))
        if self.args.pages:
            # Up to the main menu, so that the compiled catalogue is left for the window run.
            self.headless(path, self.script("menu.vls", f"await visible {FIRST_BUTTON} {MENU_TIMEOUT_S}s\nquit\n"))
        return path

    def headless(self, data_dir, script):
        """Runs a script headless on the data directory; returns its stdout."""
        done = subprocess.run([self.args.vellor, "--headless", "--resources", self.args.resources, "--ads", "none",
                               "--size", SIZE, "--data-dir", data_dir, "--script", script],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            harness.fail(f"headless {script}: status {done.returncode}: {done.stderr.strip()}")
        return done.stdout

    def start(self, data_dir):
        """vellor in a window on the data directory; returns (process, start time)."""
        if self.args.cold:
            shutil.rmtree(os.path.join(data_dir, "cache"), ignore_errors=True)
        self.probe.park_pointer()
        started = time.monotonic()
        log = open(os.path.join(self.workdir, "vellor.log"), "ab")
        process = subprocess.Popen([self.args.vellor, "--resources", self.args.resources, "--ads", "none",
                                    "--size", SIZE, "--data-dir", data_dir],
                                   env=self.desktop.env, stdout=subprocess.DEVNULL, stderr=log)
        log.close()
        return process, started

    def first_painted(self, process, started):
        """Seconds from `started` until the window shows something other than black."""
        deadline = started + FIRST_FRAME_TIMEOUT_S
        window = None
        while time.monotonic() < deadline:
            if process.poll() is not None:
                harness.fail(f"vellor ended (status {process.returncode}) before it painted")
            if window is None:
                window = self.probe.window_of(process.pid)
                continue
            grabbed = self.probe.grab(window)
            if grabbed is None:
                window = None  # a short-lived window of its own went away
                continue
            now = time.monotonic()
            width, height, stride, data = grabbed
            step = 16
            for y in range(0, height, step):
                row = data[y * stride:y * stride + width * 4]
                if any(row[c::step * 4].strip(b"\0") for c in range(3)):
                    return now - started, window
        harness.fail(f"no painted frame within {FIRST_FRAME_TIMEOUT_S}s")

    def cpu_share(self, process, seconds):
        """CPU time of the process over `seconds` of wall time, as a share of one core."""
        before, t0 = cpu_seconds(process.pid), time.monotonic()
        time.sleep(seconds)
        after, t1 = cpu_seconds(process.pid), time.monotonic()
        return (after - before) / (t1 - t0)

    def where(self, data_dir, script):
        """The `where` lines of a headless script: {target: the point a tap presses}."""
        places = {}
        for line in self.headless(data_dir, script).splitlines():
            m = harness.WHERE.match(line)
            if m:
                places[m.group(1)] = (int(m.group(2)), int(m.group(3)))
        return places


    def sampled(self, window):
        """The window's picture at every SAMPLE_STEP-th pixel, as one comparable value."""
        return self.probe.sampled(window)

    def settled_menu(self):
        """The idle main menu's picture and the place of its first button (made once)."""
        if not hasattr(self, "_menu"):
            data = self.data_dir()
            places = self.where(data, self.script("menu-where.vls",
                                                  f"await visible {FIRST_BUTTON} {MENU_TIMEOUT_S}s\nwait 800ms\n"
                                                  f"where {FIRST_BUTTON}\nquit\n"))
            if FIRST_BUTTON not in places:
                harness.fail(f"the headless run did not say where {FIRST_BUTTON} is")
            process, started = self.start(data)
            try:
                _, window = self.first_painted(process, started)
                time.sleep(SETTLE_S + (MENU_TIMEOUT_S / 6 if self.args.pages else 0))
                self._menu = (self.sampled(window), places[FIRST_BUTTON])
            finally:
                stop(process)
        return self._menu

    def script(self, name, text):
        path = os.path.join(self.workdir, name)
        with open(path, "w") as f:
            f.write(text)
        return path


def stop(process):
    harness.stop(process)


# --- figures ---------------------------------------------------------------------------------

def figure_first_frame_s(ctx):
    process, started = ctx.start(ctx.data_dir())
    try:
        seconds, _ = ctx.first_painted(process, started)
    finally:
        stop(process)
    return seconds, "s", "figure to beat 0.10 s"


def figure_first_frame_cpu_s(ctx):
    process, started = ctx.start(ctx.data_dir())
    try:
        ctx.first_painted(process, started)
        used = cpu_seconds(process.pid)
    finally:
        stop(process)
    return used, "s of CPU", "what the start costs until then, less swayed by a busy machine than the wall time"


def on_idle_menu(ctx, measure):
    """`measure(process)` of a window settled on the main menu."""
    process, started = ctx.start(ctx.data_dir())
    try:
        ctx.first_painted(process, started)
        time.sleep(SETTLE_S)
        return measure(process)
    finally:
        stop(process)


def figure_idle_menu_cpu(ctx):
    share = on_idle_menu(ctx, lambda process: ctx.cpu_share(process, ctx.args.seconds))
    return share * 100, "% of a core", "goal <= 1 %"


LIST_PAGES = 10000  # the children of the section the idle list figure opens


def figure_idle_list_cpu(ctx):
    """CPU share while a section of LIST_PAGES pages stands open and nothing moves (the
    shipped guide with one generated section of that many pages, reached by real clicks)."""
    if not hasattr(ctx, "list_guide"):
        ctx.list_guide = startup.generated_guide(os.path.abspath(ctx.args.resources), LIST_PAGES, per=LIST_PAGES)
    own, ctx.args.resources = ctx.args.resources, ctx.list_guide
    try:
        data = ctx.data_dir()
        targets = ['"Generated pages"', '"Generated section 0"']
        # Back at the main menu before it ends: the window start would reopen the list.
        script = "".join(f"await visible {t} {MENU_TIMEOUT_S}s\nwait 800ms\nwhere {t}\ntap {t}\n" for t in targets)
        script += f'await visible "Generated page 0" {MENU_TIMEOUT_S}s\nwait 800ms\nkey Escape\nwait 800ms\nkey Escape\nwait 800ms\nquit\n'
        places = ctx.where(data, ctx.script("list-where.vls", script))
        process, started = ctx.start(data)
        try:
            _, window = ctx.first_painted(process, started)
            time.sleep(SETTLE_S)
            for target in targets:
                if target not in places:
                    harness.fail(f"the headless run did not say where {target} is")
                ctx.probe.click(window, *places[target])
                time.sleep(1.0)
            time.sleep(SETTLE_S)
            share = ctx.cpu_share(process, ctx.args.seconds)
        finally:
            stop(process)
    finally:
        ctx.args.resources = own
    return share * 100, "% of a core", "goal <= 1 %"


def figure_video_page_cpu(ctx):
    data = ctx.data_dir()
    places = ctx.where(data, os.path.join(HERE, "window", "video-page.vls"))
    process, started = ctx.start(data)
    try:
        _, window = ctx.first_painted(process, started)
        time.sleep(SETTLE_S)
        video = "@MasterCanvas/Content/ItemView/Scroll/Content/Video"
        for target in ('"Videos"', '"Playing a video"', video):
            if target not in places:
                harness.fail(f"the headless run did not say where {target} is")
            ctx.desktop.click(window, *places[target])
            time.sleep(1.0 if target != video else VIDEO_START_S)
        # While the clip plays (it does not loop): the picture, looked at now and then, must
        # move, or the figure would be one of a still page.
        before, t0 = cpu_seconds(process.pid), time.monotonic()
        pictures = set()
        while time.monotonic() - t0 < VIDEO_MEASURE_S:
            pictures.add(ctx.sampled(window))
            time.sleep(0.2)
        share = (cpu_seconds(process.pid) - before) / (time.monotonic() - t0)
        if len(pictures) < 5:
            harness.fail(f"the video did not play: {len(pictures)} distinct pictures in {VIDEO_MEASURE_S} s")
    finally:
        stop(process)
    return share * 100, "% of a core", "goal: the decoder plus one present a video frame"


def figure_menu_ready_s(ctx):
    menu, (x, y) = ctx.settled_menu()
    data = ctx.data_dir()
    process, started = ctx.start(data)
    try:
        _, window = ctx.first_painted(process, started)
        deadline = started + MENU_TIMEOUT_S
        while ctx.sampled(window) != menu:
            if time.monotonic() > deadline:
                harness.fail(f"the main menu did not stand as when idle within {MENU_TIMEOUT_S}s")
        # Painted; a tap may still be refused while the menu's show ends: click until one is
        # taken, and count the time of the click that was.
        while True:
            clicked = time.monotonic()
            ctx.probe.click(window, x, y)
            answered = clicked + 0.2
            while time.monotonic() < answered and ctx.sampled(window) == menu:
                pass
            if ctx.sampled(window) != menu:
                break
            if clicked > deadline:
                harness.fail("the painted main menu did not take a tap on its first button")
        seconds = clicked - started
    finally:
        stop(process)
    return seconds, "s", "goal <= 0.35 s (shipped guide), <= 1.0 s (100,000 pages)"


def figure_idle_menu_pss_mib(ctx):
    def pss_kb(process):
        with open(f"/proc/{process.pid}/smaps_rollup") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    return on_idle_menu(ctx, pss_kb) / 1024, "MiB", "goal <= 40 MiB"


FIGURES = {
    "first_frame_s": figure_first_frame_s,
    "first_frame_cpu_s": figure_first_frame_cpu_s,
    "idle_menu_cpu": figure_idle_menu_cpu,
    "idle_list_cpu": figure_idle_list_cpu,
    "video_page_cpu": figure_video_page_cpu,
    "menu_ready_s": figure_menu_ready_s,
    "idle_menu_pss_mib": figure_idle_menu_pss_mib,
}


def main():
    parser = argparse.ArgumentParser(description="Window figures of the real vellor under Xvfb")
    parser.add_argument("--vellor", default=os.path.join(TOP, "build", "release", "vellor"))
    parser.add_argument("--resources", default=os.path.join(TOP, "resources"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", nargs="*", choices=sorted(FIGURES), default=None)
    parser.add_argument("--pages", type=int, default=0, help="add N generated pages to the guide")
    parser.add_argument("--cold", action="store_true", help="start without the compiled catalogue")
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("window_figures: needs Xvfb and xdotool", file=sys.stderr)
        return 77
    xvfb = harness.Xvfb()
    workdir = tempfile.mkdtemp(prefix="vellor-window-figures-")
    generated = None
    if args.pages:
        generated = args.resources = startup.generated_guide(os.path.abspath(args.resources), args.pages)
    ctx = None
    try:
        ctx = Context(args, xvfb.display, workdir)
        for name in args.only or FIGURES:
            values = []
            for _ in range(args.runs):
                value, unit, goal = FIGURES[name](ctx)
                values.append(value)
            print(f"{name}: {statistics.median(values):.3f} {unit}  (median of {len(values)}; "
                  f"{', '.join(f'{v:.3f}' for v in values)}; {goal})", flush=True)
    finally:
        xvfb.stop()
        if ctx is not None and hasattr(ctx, "list_guide"):
            shutil.rmtree(ctx.list_guide, ignore_errors=True)
        shutil.rmtree(workdir, ignore_errors=True)
        if generated:
            shutil.rmtree(generated, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
