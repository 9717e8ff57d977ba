#!/usr/bin/python3
"""The program as a user runs it, on a virtual display with a session bus of its own.

window_smoke.py BIN_DIR SOURCE_DIR WORK_DIR

A data folder is seeded with one job whose file is a long scanned PDF (made here from a scanned invoice).
The program starts on it: its window gets its title and draws the page, and a worker takes the file. Closing
the window as a window manager does ends the program with code 0 at once, leaving the file `processing`;
the next start puts it back in the queue and reads it to `done`. The last screenshot is kept in WORK_DIR.

The limits are long: they only tell a hang from a slow, shared machine.
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time

from Xlib import X, display as xdisplay, protocol

TITLE = "Tolvane — โปรแกรมสแกนเอกสาร"
APP_IDENTIFIER = "com.marvek.tolvane"
# Long enough that a worker is still on the file when the window closes, even on a loaded machine.
PAGES = 12
# The header's colour (--color-navy) and the screen's canvas (--color-canvas).
HEADER_RGB = (0x1A, 0x39, 0x5A)
CANVAS_RGB = (0xF4, 0xF5, 0xF8)

START_LIMIT = 240  # seconds: the window shown, the page drawn, the worker on the file
CLOSE_LIMIT = 30
READ_LIMIT = 900


class SmokeFailure(Exception):
    pass


def wait_for(what, limit, probe, interval=0.1):
    deadline = time.monotonic() + limit
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SmokeFailure(f"not within {limit} s: {what}")
        time.sleep(interval)


def jpeg_size(data):
    """(width, height) from the first start-of-frame marker."""
    at = 2
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            raise SmokeFailure("the fixture is not a JPEG")
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        at += 2 + length
    raise SmokeFailure("the fixture JPEG has no frame")


def write_scanned_pdf(jpeg_file, pages, out_file):
    """A PDF of `pages` A4 pages, each one the scan as an image and nothing else, as a scanner writes it."""
    jpeg = open(jpeg_file, "rb").read()
    width, height = jpeg_size(jpeg)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
               b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % (width, height, len(jpeg))
               + jpeg + b"\nendstream"]
    draw = b"q 595 0 0 842 0 0 cm /Scan Do Q"
    objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(draw), draw))
    kids = []
    for _ in range(pages):
        kids.append(len(objects) + 1)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       b"/Resources << /XObject << /Scan 3 0 R >> >> /Contents 4 0 R >>")
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % kid for kid in kids), pages)
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(out_file, "wb").write(out)


def file_status(database, file_id):
    if not os.path.exists(database):
        return None
    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=10)
    try:
        row = connection.execute("SELECT status FROM files WHERE id = ?", (file_id,)).fetchone()
        return row[0] if row else None
    except sqlite3.OperationalError:  # busy, or the schema not made yet
        return None
    finally:
        connection.close()


def shown_window_titled(screen_display, title):
    name_atom = screen_display.intern_atom("_NET_WM_NAME")
    utf8 = screen_display.intern_atom("UTF8_STRING")
    for window in screen_display.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            value = window.get_full_property(name_atom, utf8)
        except Exception:  # the window went away meanwhile
            continue
        if value is not None and bytes(value.value).decode("utf-8", "replace") == title:
            return window
    return None


def send_delete_window(screen_display, window):
    """What a window manager sends when the user closes a window."""
    event = protocol.event.ClientMessage(
        window=window, client_type=screen_display.intern_atom("WM_PROTOCOLS"),
        data=(32, [screen_display.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    screen_display.flush()


def screenshot(path):
    """The whole screen as `import` takes it, kept in `path`, and its pixels: (width, height, RGB bytes)."""
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    magic, width, height, depth = ppm.split(maxsplit=4)[:4]
    if magic != b"P6" or depth != b"255":
        raise SmokeFailure("the screenshot is not an 8-bit RGB image")
    # The pixels end the file; the header's last whitespace may be followed by a byte that looks like it.
    width, height = int(width), int(height)
    return width, height, ppm[len(ppm) - width * height * 3:]


def pixel(shot, x, y):
    width, _, raw = shot
    at = (y * width + x) * 3
    return tuple(raw[at:at + 3])


def page_drawn(shot, origin, size):
    """The header band across the window's top and the canvas in the screen's left margin below it: the page,
    not a blank view (the screen's own panels may cover the rest of the canvas)."""
    (left, top), (width, height) = origin, size
    header = [pixel(shot, left + x, top + 2) for x in range(width // 2, width - 8, 16)]
    canvas = [pixel(shot, left + 6, top + y) for y in range(height // 8, height - 8, 16)]
    return (sum(p == HEADER_RGB for p in header) > len(header) * 3 // 4
            and sum(p == CANVAS_RGB for p in canvas) > len(canvas) * 3 // 4)


class Program:
    def __init__(self, program, environment, errors_file):
        self.errors_file = errors_file
        self.process = subprocess.Popen([program], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=open(errors_file, "wb"))

    def errors(self):
        return open(self.errors_file, encoding="utf-8", errors="replace").read()

    def exit_code(self, limit):
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def run_smoke(bin_dir, source_dir, work_dir):
    shutil.rmtree(work_dir, ignore_errors=True)
    data_home = os.path.join(work_dir, "data")
    data_dir = os.path.join(data_home, APP_IDENTIFIER)
    os.makedirs(data_dir)
    write_scanned_pdf(os.path.join(source_dir, "core/tests/doc/fixtures/invoices/invoice-a.jpg"), PAGES,
                      os.path.join(work_dir, "long-scan.pdf"))
    seed = {"clients": [{"name": "บริษัท ลูกค้า จำกัด", "taxId": "0105551234567", "branch": "00000"}],
            "jobs": [{"client": 0, "month": "2026-11", "files": [{"path": "long-scan.pdf"}]}]}
    with open(os.path.join(work_dir, "seed.json"), "w", encoding="utf-8") as out:
        json.dump(seed, out, ensure_ascii=False)
    seeded = subprocess.run([os.path.join(bin_dir, "tolvane_seed"), data_dir, os.path.join(work_dir, "seed.json")],
                            check=True, capture_output=True, text=True)
    file_id = json.loads(seeded.stdout)["jobs"][0]["files"][0]["id"]
    database = os.path.join(data_dir, "tolvane.db")
    if file_status(database, file_id) != "queued":
        raise SmokeFailure("the seeded file is not queued")

    environment = dict(os.environ, XDG_DATA_HOME=data_home)
    program = os.path.join(bin_dir, "tolvane")
    screen_display = xdisplay.Display()
    shot_file = os.path.join(work_dir, "window.png")

    first = Program(program, environment, os.path.join(work_dir, "first-stderr.txt"))
    try:
        try:
            window = wait_for("a shown window titled " + TITLE, START_LIMIT,
                              lambda: shown_window_titled(screen_display, TITLE), interval=0.05)
            geometry = window.get_geometry()
            origin = window.translate_coords(screen_display.screen().root, 0, 0)
            origin = (-origin.x, -origin.y)
            wait_for("the page drawn in the window", START_LIMIT,
                     lambda: page_drawn(screenshot(shot_file), origin, (geometry.width, geometry.height)),
                     interval=1)
            wait_for("the file processing", START_LIMIT,
                     lambda: file_status(database, file_id) == "processing", interval=0.05)
        except SmokeFailure as failure:
            raise SmokeFailure(f"{failure}\n{first.errors()}") from None
        send_delete_window(screen_display, window)
        code = first.exit_code(CLOSE_LIMIT)
        if code != 0:
            raise SmokeFailure(f"closing the window ended the program with {code}\n{first.errors()}")
    finally:
        first.kill()
    if file_status(database, file_id) != "processing":
        raise SmokeFailure(f"the file left {file_status(database, file_id)!r} after the close, not 'processing'")

    second = Program(program, environment, os.path.join(work_dir, "second-stderr.txt"))
    try:
        try:
            wait_for("the file read to done", READ_LIMIT,
                     lambda: file_status(database, file_id) in ("done", "error"), interval=0.5)
        except SmokeFailure as failure:
            raise SmokeFailure(f"{failure}\n{second.errors()}") from None
        status = file_status(database, file_id)
        if status != "done":
            raise SmokeFailure(f"the requeued file ended {status!r}\n{second.errors()}")
        window = wait_for("the window again", START_LIMIT, lambda: shown_window_titled(screen_display, TITLE))
        send_delete_window(screen_display, window)
        code = second.exit_code(CLOSE_LIMIT)
        if code != 0:
            raise SmokeFailure(f"closing the window ended the program with {code}\n{second.errors()}")
    finally:
        second.kill()
    screen_display.close()


def main():
    if len(sys.argv) != 4:
        print("usage: window_smoke.py BIN_DIR SOURCE_DIR WORK_DIR", file=sys.stderr)
        return 2
    try:
        run_smoke(*sys.argv[1:])
    except (SmokeFailure, subprocess.CalledProcessError) as failure:
        detail = getattr(failure, "stderr", None)
        print(f"window smoke failed: {failure}" + (f"\n{detail}" if detail else ""), file=sys.stderr)
        return 1
    print("window smoke passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
