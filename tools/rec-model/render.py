"""Synthetic line crops: text shaped by Pango, drawn by Cairo, degraded like a scan, cut out like a
detector box, scaled to the model height and flattened exactly as the engine flattens every crop."""
import ctypes
import glob
import io
import math
import os

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
import numpy as np  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

HEIGHT = 48

# Thai fonts with their own Latin glyphs; fonts lacking Latin name their partner. A font list always
# ends in a font of the same set, so that fallback never reaches a held-out font.
FONT_FAMILIES = {
    "Garuda": "Garuda", "Kinnari": "Kinnari", "Laksaman": "Laksaman", "Loma": "Loma",
    "Norasi": "Norasi", "Purisa": "Purisa", "Sawasdee": "Sawasdee", "Tlwg Mono": "Tlwg Mono",
    "Tlwg Typewriter": "Tlwg Typewriter", "Tlwg Typist": "Tlwg Typist", "Tlwg Typo": "Tlwg Typo",
    "Umpush": "Umpush", "Waree": "Waree",
    "Arundina Sans": "Arundina Sans", "Arundina Serif": "Arundina Serif",
    "Arundina Sans Mono": "Arundina Sans Mono",
    "Noto Sans Thai": "Noto Sans Thai,Noto Sans", "Noto Serif Thai": "Noto Serif Thai,Noto Serif",
    "Noto Looped Thai": "Noto Looped Thai,Noto Sans",
}
# Latin fonts of invoices, with Thai coming from a named training font.
LATIN_FAMILIES = {
    "DejaVu Sans": "DejaVu Sans,{thai}", "DejaVu Serif": "DejaVu Serif,{thai}",
    "Nimbus Sans": "Nimbus Sans,{thai}", "Nimbus Roman": "Nimbus Roman,{thai}",
    "Nimbus Mono PS": "Nimbus Mono PS,{thai}", "Noto Sans": "Noto Sans,{thai}",
}
# Sarabun, the commonest family on Thai office documents, comes with the program's own packages.
SARABUN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "third_party", "node_modules",
                           "@expo-google-fonts", "sarabun")
FONT_FAMILIES["Sarabun"] = "Sarabun"
HELD_OUT = ["Norasi", "Umpush"]
# More Thai families of office and web documents (looped serifs and loopless sans), from this recipe's own
# packages (`setup.sh`). Training sets a share of its lines in them (`--added-share`); they stay out of
# `FONT_FAMILIES`, so that the evaluation sets in training fonts are drawn as before.
ADDED_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "@expo-google-fonts")
ADDED_FAMILIES = {f: f for f in (
    "Anuphan", "Athiti", "Bai Jamjuree", "Chakra Petch", "IBM Plex Sans Thai", "IBM Plex Sans Thai Looped", "K2D",
    "Kanit", "Maitree", "Mitr", "Niramit", "Pridi", "Prompt", "Taviraj", "Trirong")}


def added_font_files():
    return sorted(glob.glob(os.path.join(ADDED_DIR, "**", "*.ttf"), recursive=True))


def add_private_fonts():
    """Makes the fonts that are not installed on the system known to fontconfig (before Pango starts)."""
    files = sorted(glob.glob(os.path.join(SARABUN_DIR, "*", "Sarabun_*.ttf")))
    if not files:
        raise SystemExit(f"Sarabun not found in {SARABUN_DIR}: run scripts/setup first")
    files += added_font_files()
    fc = ctypes.CDLL("libfontconfig.so.1")
    fc.FcConfigAppFontAddFile.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    for f in files:
        if not fc.FcConfigAppFontAddFile(None, f.encode()):
            raise SystemExit(f"fontconfig cannot read {f}")


add_private_fonts()
# Marks written above Thai consonants (sara am's nikhahit too): a detector box often leaves them out.
ABOVE_MARKS = "\u0e31\u0e34\u0e35\u0e36\u0e37\u0e47\u0e48\u0e49\u0e4a\u0e4b\u0e4c\u0e4d\u0e4e"


def slash_ranges(text):
    """Byte ranges of `text` (Pango's indices) that hold each '/' and the character before it."""
    ranges, offset, before = [], 0, 0
    for c in text:
        size = len(c.encode("utf-8"))
        if c == "/":
            ranges.append((offset - before, offset + size))
        offset, before = offset + size, size
    return ranges


def without_above_marks(text):
    return "".join(c for c in text.replace("\u0e33", "\u0e32") if c not in ABOVE_MARKS)
STYLES = ["", "Bold", "Italic", "Bold Italic"]


def training_families(held_out=HELD_OUT):
    return [f for f in FONT_FAMILIES if f not in held_out]


class Renderer:
    """Renders one line at a time; build one per process (Pango objects are not fork-safe)."""

    def __init__(self, families, held_out=HELD_OUT):
        self.families = list(families)
        self.held_out = set(held_out)
        self.fontmap = PangoCairo.FontMap.get_default()
        self.context = self.fontmap.create_context()
        self.thai_fallbacks = [f for f in self.families if f in FONT_FAMILIES and not f.startswith("Noto")]

    def font_list(self, family, r):
        if family in FONT_FAMILIES:
            return FONT_FAMILIES[family]
        if family in ADDED_FAMILIES:
            return ADDED_FAMILIES[family]
        return LATIN_FAMILIES[family].format(thai=r.choice(self.thai_fallbacks))

    def layout(self, text, family, style, px, spacing, slash_spacing=0.0):
        """`slash_spacing` (pixels, negative) sets each '/' and the character before it that much tighter
        than the rest of the line."""
        layout = Pango.Layout.new(self.context)
        desc = Pango.FontDescription.from_string(f"{family} {style}".strip())
        desc.set_absolute_size(px * Pango.SCALE)
        layout.set_font_description(desc)
        attrs = Pango.AttrList()
        if spacing:
            attrs.insert(Pango.attr_letter_spacing_new(int(spacing * Pango.SCALE)))
        if slash_spacing:
            for start, end in slash_ranges(text):
                tight = Pango.attr_letter_spacing_new(int(slash_spacing * Pango.SCALE))
                tight.start_index, tight.end_index = start, end
                attrs.insert(tight)
        layout.set_attributes(attrs)
        layout.set_text(text, -1)
        return layout

    def fonts_used(self, layout):
        used = set()
        it = layout.get_iter()
        while True:
            run = it.get_run_readonly()
            if run is not None:
                used.add(run.item.analysis.font.describe().get_family())
            if not it.next_run():
                return used

    def draw(self, text, family_list, style, px, r, check_fonts, need_body_top=False, boxes=False,
             tight_slash_share=0.0):
        """Coverage mask (float 0..1) of the text, its ink and logical rectangles, its baseline row and
        the top row of its ink without the marks above the consonants (laid out only when
        `need_body_top`, else the top of the ink), or None when a glyph is missing or a font outside
        the allowed set was used. `boxes` draws a grid line around each character, as forms box the
        digits of a tax id. `tight_slash_share` of the lines with a '/' set it hard against its
        neighbours, as tight and bold fonts print '822/70' (the draw is made only when the share is not
        zero and the line has a '/', so the fixed evaluation sets stay as they were)."""
        if boxes:
            spacing = r.uniform(0.0, 0.5) * px
        else:
            spacing = r.uniform(-0.03, 0.12) * px if r.random() < 0.15 else 0
        slash_spacing = 0.0
        if not boxes and tight_slash_share > 0 and "/" in text and r.random() < tight_slash_share:
            slash_spacing = -r.uniform(0.05, 0.15) * px
        layout = self.layout(text, family_list, style, px, spacing, slash_spacing)
        if layout.get_unknown_glyphs_count() > 0:
            return None
        if check_fonts:
            used = self.fonts_used(layout)
            if used & self.held_out and not (set(family_list.split(",")) & self.held_out):
                return None
        ink, logical = layout.get_pixel_extents()
        body_top = ink.y
        bare = without_above_marks(text) if need_body_top else text
        if bare != text and bare.strip():
            body_top = self.layout(bare, family_list, style, px, spacing, slash_spacing).get_pixel_extents()[0].y
        pad = int(px)
        w = max(ink.x + ink.width, logical.width) + 2 * pad
        h = logical.height + 2 * pad
        if w > 12000 or w <= 0 or h <= 0:
            return None
        surface = cairo.ImageSurface(cairo.FORMAT_A8, w, h)
        cr = cairo.Context(surface)
        cr.translate(pad, pad)
        bold = r.random()
        if bold < 0.2:
            PangoCairo.layout_path(cr, layout)
            cr.set_source_rgba(0, 0, 0, 1)
            cr.fill_preserve()
            cr.set_line_width(px * r.uniform(0.01, 0.05))
            cr.stroke()
        else:
            cr.set_source_rgba(0, 0, 0, 1)
            PangoCairo.show_layout(cr, layout)
        ink_box = (ink.x + pad, ink.y + pad, ink.width, ink.height)
        if boxes:
            grid = self.draw_boxes(cr, layout, text, logical, px, r)
            if r.random() < 0.7:  # the detector's box takes in the grid, or stops at the digits
                gx, gy, gr, gb = grid[0] + pad, grid[1] + pad, grid[2] + pad, grid[3] + pad
                x0, y0 = min(ink_box[0], gx), min(ink_box[1], gy)
                ink_box = (x0, y0, max(ink_box[0] + ink_box[2], gr) - x0, max(ink_box[1] + ink_box[3], gb) - y0)
        surface.flush()
        stride = surface.get_stride()
        mask = np.frombuffer(surface.get_data(), np.uint8).reshape(h, stride)[:, :w].astype(np.float32) / 255
        if bold > 0.9:  # thin strokes, as from a light printer
            mask = np.clip(mask * r.uniform(0.5, 0.9), 0, 1)
        return (mask, ink_box,
                (logical.x + pad, logical.y + pad, logical.width, logical.height),
                pad + layout.get_baseline() / Pango.SCALE, pad + body_top)


    @staticmethod
    def draw_boxes(cr, layout, text, logical, px, r):
        """Strokes a box around each non-blank character, neighbours sharing a side; gives the grid's
        extent (left, top, right, bottom) in layout pixels."""
        centres = []
        offset = 0
        for c in text:
            if c != " ":
                pos = layout.index_to_pos(offset)
                centres.append((pos.x + pos.width / 2) / Pango.SCALE)
            offset += len(c.encode("utf-8"))
        if not centres:
            return logical.x, logical.y, logical.x + logical.width, logical.y + logical.height
        step = (centres[-1] - centres[0]) / max(1, len(centres) - 1) if len(centres) > 1 else px * 0.8
        edges = [centres[0] - step / 2] + [(a + b) / 2 for a, b in zip(centres, centres[1:])] + [centres[-1] + step / 2]
        top = logical.y + logical.height * r.uniform(0.0, 0.2)
        bottom = logical.y + logical.height * r.uniform(0.8, 1.0)
        cr.set_line_width(max(0.6, px * r.uniform(0.02, 0.07)))
        if r.random() < 0.5:  # one frame with dividers
            cr.rectangle(edges[0], top, edges[-1] - edges[0], bottom - top)
            for e in edges[1:-1]:
                cr.move_to(e, top)
                cr.line_to(e, bottom)
        else:  # separate boxes with a small gap
            gap = step * r.uniform(0.05, 0.2)
            for a, b in zip(edges, edges[1:]):
                cr.rectangle(a + gap / 2, top, b - a - gap, bottom - top)
        cr.stroke()
        return edges[0], top, edges[-1], bottom


def flatten_background(plane):
    """The engine's background flattening of a one-channel crop (dark text on white)."""
    h, w = plane.shape
    if h == 0 or w == 0:
        return plane.copy()
    g = h // 6 if h // 6 >= 3 else 2
    g = min(g, h)
    bands = np.concatenate([plane[:g], plane[h - g:]], axis=0).astype(np.int32)
    bands.sort(axis=0)
    col = np.clip(np.trunc((bands[g - 1] + bands[g]) * 0.5), 0, 255)
    win = h | 1
    win = 3 if win < 5 else min(win, 255)
    half = win // 2
    padded = np.concatenate([np.full(half, col[0]), col, np.full(half, col[-1])])
    windows = np.lib.stride_tricks.sliding_window_view(padded, win)
    bg = np.sort(windows, axis=1)[:, half].astype(np.float32)
    d = np.abs(plane.astype(np.float32) - bg[None, :])
    hist = np.bincount(np.trunc(np.clip(d, 0, 255)).astype(np.int64).ravel(), minlength=256)
    c = np.cumsum(hist).astype(np.float64)
    q = int(np.argmax(c >= c[-1] * 0.98))
    s = np.float32(255.0 / max(q, 24))
    out = np.float32(255) - np.minimum(np.float32(255), np.maximum(np.float32(0), d * s))
    return np.trunc(out).astype(np.uint8)


def _affine(img, r, fill):
    angle = r.gauss(0, 0.8) if r.random() < 0.5 else 0
    shear = r.uniform(-0.25, 0.25) if r.random() < 0.25 else 0
    if not angle and not shear:
        return img
    w, h = img.size
    a = math.radians(angle)
    ca, sa = math.cos(a), math.sin(a)
    # inverse map: output (x, y) -> input; rotate about the centre, shear along x
    cx, cy = w / 2, h / 2
    m = [ca, -sa + shear, 0, sa, ca, 0]
    m[2] = cx - m[0] * cx - m[1] * cy
    m[5] = cy - m[3] * cx - m[4] * cy
    return img.transform((w, h), Image.AFFINE, m, resample=Image.BILINEAR, fillcolor=fill)


def degrade(mask, px, r, augment):
    """Grey page image (uint8) of the text: paper and ink levels, shading, blur, noise, JPEG."""
    h, w = mask.shape
    if not augment:
        img = 255 - mask * 255
        return Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    bg = r.uniform(150, 255) if r.random() < 0.7 else r.uniform(60, 255)
    fg = r.uniform(0, max(1, bg - 60)) if r.random() < 0.8 else r.uniform(0, max(1, bg - 30))
    if r.random() < 0.05:
        bg, fg = fg, bg  # light print on a dark band
    paper = np.full((h, w), bg, np.float32)
    if r.random() < 0.3:  # uneven lighting across the line
        ramp = np.linspace(0, 1, w, dtype=np.float32)[None, :] * r.uniform(-50, 50)
        paper = paper + ramp + np.linspace(0, 1, h, dtype=np.float32)[:, None] * r.uniform(-30, 30)
    img = paper + (fg - paper) * mask
    pil = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    pil = _affine(pil, r, int(bg))
    if r.random() < 0.4:
        pil = pil.filter(ImageFilter.GaussianBlur(r.uniform(0.2, 1.1) * px / 40))
    arr = np.asarray(pil).astype(np.float32)
    if r.random() < 0.4:
        arr += np.random.default_rng(r.getrandbits(32)).normal(0, r.uniform(2, 14), arr.shape).astype(np.float32)
    if r.random() < 0.05:  # speckles
        rng = np.random.default_rng(r.getrandbits(32))
        spots = rng.random(arr.shape) < r.uniform(0.001, 0.01)
        arr[spots] = fg
    pil = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8))
    if r.random() < 0.35:
        buf = io.BytesIO()
        pil.save(buf, format="JPEG", quality=r.randint(15, 85))
        pil = Image.open(io.BytesIO(buf.getvalue())).convert("L")
    return pil


def cut_box(ink, logical, r, augment):
    """The crop a text detector would give: around the ink, with some margin."""
    ix, iy, iw, ih = ink
    lx, ly, lw, lh = logical
    if augment and r.random() < 0.3:
        top, bottom = ly, ly + lh
    else:
        top, bottom = iy, iy + ih
    core = max(1, bottom - top)
    if augment:
        top -= core * r.uniform(-0.04, 0.3)
        bottom += core * r.uniform(-0.04, 0.3)
        left = ix - core * r.uniform(0, 0.6)
        right = ix + iw + core * r.uniform(0, 0.6)
    else:
        top -= core * 0.12
        bottom += core * 0.12
        left = ix - core * 0.2
        right = ix + iw + core * 0.2
    return int(round(left)), int(round(top)), int(round(right)), int(round(bottom))


def body_cut(ink, baseline, body_top, r):
    """The crop the engine's detector gives on printed lines: tight at the sides (often into the first
    and last glyph), from about the top of the consonants (the marks above them often left out) down to
    about the baseline, so descenders and lower vowels are often cut short too."""
    ix, iy, iw, ih = ink
    body = max(1, baseline - body_top)
    below = max(0, iy + ih - baseline)
    # mostly from about the consonants' top; sometimes higher, keeping the lower part of the highest
    # marks (a tone mark above an upper vowel stands up to a body height above the consonants)
    above = r.uniform(-0.08, 0.3) if r.random() < 0.7 else r.uniform(0.3, 0.75)
    top = max(iy - body * 0.1, body_top - body * above)
    bottom = baseline + below * r.uniform(-0.1, 0.7) + body * r.uniform(-0.02, 0.05)
    left = ix - body * r.uniform(-0.12, 0.15)
    right = ix + iw + body * r.uniform(-0.12, 0.15)
    return int(round(left)), int(round(top)), int(round(right)), int(round(max(bottom, top + 2)))


def marks_cut(ink, baseline, body_top, r):
    """A box the detector makes around a stretch of marks above a line on their own, or None when the
    line has no marks standing above its consonants."""
    ix, iy, iw, ih = ink
    body = max(1, baseline - body_top)
    band = body_top - iy
    if band < 0.2 * body:
        return None
    top = iy - band * r.uniform(0, 0.2)
    bottom = body_top + body * r.uniform(-0.05, 0.1)
    span = min(iw, (bottom - top) * r.uniform(2, 8))
    left = ix + r.uniform(0, iw - span)
    return int(round(left)), int(round(top)), int(round(left + span)), int(round(bottom))


RESAMPLERS = [Image.BILINEAR, Image.BICUBIC, Image.LANCZOS, Image.BOX, Image.NEAREST]


def render_crop(renderer, text, family, r, augment, max_width, check_fonts=True, body_cut_share=0.0,
                marks_only=False, boxes=False, squeeze_share=0.0, tight_slash_share=0.0):
    """A flattened 48-row crop (uint8) of `text` in `family`, or None when it cannot be made.
    `body_cut_share` of augmented crops are cut as the detector cuts (the random draw is made only
    when the share is not zero, so the fixed evaluation sets stay as they were). `marks_only` cuts
    out a stretch of the marks above the line instead, a crop that should read as nothing. `boxes`
    draws a box around each character (a tax id in a form's boxes). `squeeze_share` of augmented crops
    are narrowed to 50–90 % of their width, as a tall detector box or a condensed font leaves a line
    few output steps per character (the draw is made only when the share is not zero). `tight_slash_share`
    is handed to `Renderer.draw`."""
    body = not marks_only and augment and body_cut_share > 0 and r.random() < body_cut_share
    style = r.choice(STYLES) if augment else r.choice(["", "Bold"])
    px = r.uniform(16, 70) if augment else r.uniform(26, 60)
    drawn = renderer.draw(text, renderer.font_list(family, r), style, px, r, check_fonts,
                          need_body_top=body or marks_only, boxes=boxes, tight_slash_share=tight_slash_share)
    if drawn is None:
        return None
    mask, ink, logical, baseline, body_top = drawn
    if ink[2] <= 0 or ink[3] <= 0:
        return None
    if marks_only:
        box = marks_cut(ink, baseline, body_top, r)
        if box is None:
            return None
    page = degrade(mask, px, r, augment)
    if marks_only:
        left, top, right, bottom = box
    elif body:
        left, top, right, bottom = body_cut(ink, baseline, body_top, r)
    else:
        left, top, right, bottom = cut_box(ink, logical, r, augment)
    fill = int(np.asarray(page)[0, 0])
    crop = Image.new("L", (right - left, bottom - top), fill)
    crop.paste(page, (-left, -top))
    w = max(1, math.ceil(crop.width * HEIGHT / crop.height))
    if augment and squeeze_share > 0 and r.random() < squeeze_share:
        w = max(1, math.ceil(w * r.uniform(0.5, 0.9)))
    if w > max_width:
        return None
    resample = r.choice(RESAMPLERS) if augment else Image.BILINEAR
    crop = crop.resize((w, HEIGHT), resample)
    return flatten_background(np.asarray(crop))


if __name__ == "__main__":
    import random
    import sys

    import textgen

    rr = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 0)
    rend = Renderer(list(FONT_FAMILIES) + list(LATIN_FAMILIES), held_out=[])
    rows = []
    for fam in list(FONT_FAMILIES) + list(LATIN_FAMILIES):
        line = textgen.random_line(rr)
        for aug in (False, True):
            c = render_crop(rend, line, fam, rr, aug, 1600)
            if c is not None:
                rows.append(c[:, :800])
                print(fam, aug, c.shape, line)
    canvas = np.full((len(rows) * HEIGHT, 800), 128, np.uint8)
    for i, c in enumerate(rows):
        canvas[i * HEIGHT:(i + 1) * HEIGHT, : c.shape[1]] = c
    Image.fromarray(canvas).save("/tmp/rec-samples.png")
