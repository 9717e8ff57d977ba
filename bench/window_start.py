#!/usr/bin/python3
"""Times the start of the program as a user sees it: from launch to the first paint of the page's header, and to
the moment the header's OCR pill shows its final state (ready or not), after which every command is answered.

Run on a display of its own, from the repository:

    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bench/window_start.py [RUNS] [PROGRAM]

Each run starts the program (build/bin/tolvane unless PROGRAM is given) on a fresh data folder and reads the
screen through the X server every few milliseconds; the window stands at the top left (no window manager).
Prints each run and the medians in milliseconds.
"""
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

NAVY = (0x1A, 0x39, 0x5A)  # the header
HEADER = (0, 0, 1360, 44)  # left, top, width, height
LIMIT_S = 120


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p), ("funcs", ctypes.c_void_p * 6),
    ]


xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
DESTROY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))
Z_PIXMAP = 2


class Strip:
    """The header strip of the screen as the X server holds it: 32-bit pixels, blue first."""

    def __init__(self, display, root):
        left, top, width, height = HEADER
        image = xlib.XGetImage(display, root, left, top, width, height, 0xFFFFFFFF, Z_PIXMAP)
        self.stride = image.contents.bytes_per_line
        self.raw = ctypes.string_at(image.contents.data, self.stride * height)
        DESTROY(image.contents.funcs[1])(image)

    def pixel(self, x, y):
        at = y * self.stride + 4 * x
        return self.raw[at + 2], self.raw[at + 1], self.raw[at]


def near(pixel, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def header_painted(strip):
    # Most of the strip's middle row is navy once the page has painted its header.
    xs = range(0, HEADER[2], 8)
    return sum(near(strip.pixel(x, HEADER[3] // 2), NAVY, 2) for x in xs) > len(xs) // 2


def pill_settled(strip):
    # The pill stands at the right of the header, before the version. Its final icon is drawn in a colour over
    # the navy: the green check of "OCR พร้อม" or the red octagon of "OCR ใช้งานไม่ได้"; while the status is asked
    # for, a white spinner. The icons are thin and smoothed, so their hue is looked for, not their colour.
    for y in range(12, 32):
        for x in range(HEADER[2] - 360, HEADER[2]):
            r, g, b = strip.pixel(x, y)
            if (g > r + 40 and g > b + 15) or (r > b + 30 and r > g):
                return True
    return False


def one_run(program):
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("no display: run under xvfb-run")
    root = xlib.XDefaultRootWindow(display)
    with tempfile.TemporaryDirectory(prefix="window-start-") as data:
        env = dict(os.environ, XDG_DATA_HOME=data)
        start = time.monotonic()
        child = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
        painted = settled = None
        try:
            while settled is None and time.monotonic() - start < LIMIT_S:
                strip = Strip(display, root)
                now = (time.monotonic() - start) * 1000
                if painted is None and header_painted(strip):
                    painted = now
                if painted is not None and pill_settled(strip):
                    settled = now
                time.sleep(0.003)
        finally:
            child.kill()
            child.wait()
    xlib.XCloseDisplay(display)
    return painted, settled


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    program = sys.argv[2] if len(sys.argv) > 2 else "build/bin/tolvane"
    painted, settled = [], []
    for n in range(runs):
        p, s = one_run(program)
        print(f"run {n + 1}: first paint {p:.0f} ms, usable {s:.0f} ms" if p and s else f"run {n + 1}: {p} {s}")
        if p and s:
            painted.append(p)
            settled.append(s)
    if painted:
        print(f"median of {len(painted)}: first paint {statistics.median(painted):.0f} ms, "
              f"usable {statistics.median(settled):.0f} ms")


if __name__ == "__main__":
    main()
