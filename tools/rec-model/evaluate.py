"""Character error rate on lines rendered in held-out fonts (never seen in training), clean and with
the augmentations, and on the training fonts with augmentations; and a confusion table of the
readings that cost whole fields, on the held-out fonts."""
import argparse
import collections
import functools
import math
import os
import pickle
import random
import statistics

import unicodedata

import numpy as np
import torch
from PIL import Image

import charset
import data
import model
import render


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def align(want, got):
    """The edit operations that turn `want` into `got` with fewest edits: ("=", a, a), ("S", a, b),
    ("D", a, None) or ("I", None, b), in reading order."""
    n, m = len(want), len(got)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (want[i - 1] != got[j - 1]))
    ops = []
    i, j = n, m
    while i or j:
        if i and j and d[i][j] == d[i - 1][j - 1] + (want[i - 1] != got[j - 1]):
            ops.append(("=" if want[i - 1] == got[j - 1] else "S", want[i - 1], got[j - 1]))
            i, j = i - 1, j - 1
        elif i and d[i][j] == d[i - 1][j] + 1:
            ops.append(("D", want[i - 1], None))
            i -= 1
        else:
            ops.append(("I", None, got[j - 1]))
            j -= 1
    return ops[::-1]


class Confusions:
    """Counts of each character in the wanted texts and of each substitution, deletion and insertion."""

    def __init__(self):
        self.occurrences = collections.Counter()
        self.events = collections.Counter()  # ("S", a, b), ("D", a, None), ("I", None, b)

    def add(self, want, got):
        self.occurrences.update(want)
        for op in align(want, got):
            if op[0] != "=":
                self.events[op] += 1

    def per_thousand(self, event):
        """An event per 1,000 occurrences in the wanted texts of the character it concerns (the wanted
        character; for an insertion, the inserted one)."""
        kind, a, b = event
        n = self.occurrences[b if kind == "I" else a]
        return 1000.0 * self.events[event] / n if n else None

    def read_right(self, c):
        """Share of the occurrences of `c` read as `c` (neither substituted nor dropped)."""
        n = self.occurrences[c]
        if not n:
            return None
        wrong = sum(k for (kind, a, _), k in self.events.items() if kind in "SD" and a == c)
        return (n - wrong) / n


# The confusions that cost whole fields: marks and consonants that look alike, stray marks, the
# separators of amounts, dates and times, 'ID' beside a tax id, '%' and the thanthakhat.
WATCHED = [("S", "\u0e31", "\u0e49"), ("D", "\u0e31", None), ("S", "\u0e35", "\u0e37"), ("S", "\u0e37", "\u0e35"),
           ("S", "\u0e38", "\u0e39"), ("S", "\u0e39", "\u0e38"), ("I", None, "\u0e38"), ("I", None, "\u0e48"),
           ("I", None, "\u0e34"), ("S", "\u0e02", "\u0e0a"), ("S", "\u0e0a", "\u0e02"), ("S", "\u0e15", "\u0e14"),
           ("S", "\u0e14", "\u0e15"), ("S", "\u0e1a", "\u0e1b"), ("S", "\u0e1b", "\u0e1a"), ("S", "/", "|"),
           ("S", "/", "l"), ("S", "/", "I"), ("D", "/", None), ("S", ",", "."), ("D", "0", None), ("S", ":", "."),
           ("S", "I", "1"), ("S", "%", "9"), ("D", "%", None), ("S", "\u0e0b", "\u0e0a"), ("S", "\u0e4c", "\u0e49"),
           ("D", "\u0e4c", None)]
READ_RIGHT = ["/", ",", ":", "%", "\u0e4c", "\u0e31"]


def shown(c):
    """A character as a table cell shows it: marks on a dotted circle, the space named, '|' escaped."""
    if c is None:
        return "∅"
    if c == " ":
        return "space"
    return "◌" + c if unicodedata.category(c) == "Mn" else c.replace("|", "\\|")


def event_name(event):
    kind, a, b = event
    return {"S": f"{shown(a)} → {shown(b)}", "D": f"{shown(a)} dropped", "I": f"{shown(b)} added"}[kind]


def confusion_table(tables, top=20):
    """A Markdown table: the watched confusions, then the `top` most frequent others over all the
    tables, each per 1,000 occurrences, then the share read right of the separators and symbols."""
    names = list(tables)

    def cell(table, event):
        v = table.per_thousand(event)
        if v is None:  # the character never occurs in the wanted texts: the count
            return f"{table.events[event]}×" if table.events[event] else "–"
        return f"{v:.1f}"

    head = ["| confusion (per 1,000 occurrences) | " + " | ".join(names) + " |",
            "|---|" + "---|" * len(names)]
    rows = [f"| {event_name(e)} | " + " | ".join(cell(t, e) for t in tables.values()) + " |" for e in WATCHED]
    others = collections.Counter()
    for t in tables.values():
        for e, k in t.events.items():
            if e not in WATCHED:
                others[e] += k
    rows.append("| *most frequent others* |" + " |" * len(names))
    rows += [f"| {event_name(e)} | " + " | ".join(cell(t, e) for t in tables.values()) + " |"
             for e, _ in others.most_common(top)]
    rows.append("| *read right (%)* |" + " |" * len(names))
    for c in READ_RIGHT:
        cells = []
        for t in tables.values():
            v = t.read_right(c)
            cells.append("–" if v is None else f"{100 * v:.2f} ({t.occurrences[c]})")
        rows.append(f"| {shown(c)} | " + " | ".join(cells) + " |")
    return "\n".join(head + rows)


def by_width(net, crops, batch=16):
    """(index, class probabilities [T, C]) of every crop, read in batches of similar widths."""
    order = sorted(range(len(crops)), key=lambda i: crops[i].shape[1])
    for s in range(0, len(order), batch):
        idx = order[s:s + batch]
        probs = net(data.to_tensor([crops[i] for i in idx])).softmax(2)
        yield from zip(idx, probs)


def read(net, crops, batch=16):
    texts = [None] * len(crops)
    for i, probs in by_width(net, crops, batch):
        texts[i] = charset.normalize(charset.decode_greedy(probs.argmax(1).tolist()))
    return texts


def confidences(net, crops, batch=16):
    """The engine's confidence of each reading and the number of characters read: the mean, over the characters,
    of the winning probability at the first step of each character's run of steps."""
    out = [None] * len(crops)
    for i, probs in by_width(net, crops, batch):
        scores = [float(probs[t, k]) for t, k in charset.emitted(probs.argmax(1).tolist())]
        out[i] = (sum(scores) / len(scores) if scores else 0.0, len(scores))
    return out


def turned_medians(net, samples, upright):
    """Median confidence of the readings of the lines as they stand (`upright`, their `confidences`) and turned
    half a turn, over all lines and over the Latin-only ones: the engine checks whether a page is upside down
    only when the median confidence of its readings is below its `flip_below` (0.8), so a model that reads
    turned lines confidently leaves upside-down pages unturned."""
    def median(values):
        # as the engine takes it: the mean of the two middle values of an even count
        return statistics.median(values) if values else float("nan")

    turned = confidences(net, [np.ascontiguousarray(s[0][::-1, ::-1]) for s in samples])
    latin = [s[1].isascii() for s in samples]
    pick = lambda read, only_latin: median([c for (c, n), l in zip(read, latin) if n >= 2 and (l or not only_latin)])
    return {"upright": pick(upright, False), "turned": pick(turned, False),
            "upright_latin": pick(upright, True), "turned_latin": pick(turned, True)}


def separation(right, wrong):
    """The chance that a line read right was read more surely than a line read wrong (ties count half): how well
    the confidence sorts the readings a person must check from those they may trust. 0.5 sorts no better than
    chance, 1.0 perfectly; undefined (nan) without lines of both kinds."""
    if not right or not wrong:
        return float("nan")
    wins = sum((r > w) + 0.5 * (r == w) for r in right for w in wrong)
    return wins / (len(right) * len(wrong))


def confidence_separation(read_surely, texts, samples):
    """`separation` of `read_surely`, the `confidences` of `texts`, which are the readings of `samples`."""
    right = [c for (c, _), t, s in zip(read_surely, texts, samples) if t == s[1]]
    wrong = [c for (c, _), t, s in zip(read_surely, texts, samples) if t != s[1]]
    return separation(right, wrong)


def narrowed(samples, share):
    """The samples with each crop narrowed to `share` of its width, as a tall detector box or a condensed
    font leaves a line: few output steps per character."""
    def narrow(crop):
        width = max(1, math.ceil(crop.shape[1] * share))
        return np.asarray(Image.fromarray(crop).resize((width, crop.shape[0]), Image.BILINEAR))
    return [(narrow(crop),) + tuple(rest) for crop, *rest in samples]


def cer(net, samples):
    texts = read(net, [s[0] for s in samples])
    errors = sum(edit_distance(t, s[1]) for t, s in zip(texts, samples))
    chars = sum(len(s[1]) for s in samples)
    return errors / max(chars, 1), texts


@functools.lru_cache(maxsize=None)
def sets(count):
    held = render.HELD_OUT
    train = render.training_families() + list(render.LATIN_FAMILIES)
    return {
        "heldout_clean": data.fixed_set(held, [], count, 11, False),
        "heldout_aug": data.fixed_set(held, [], count, 12, True),
        "train_aug": data.fixed_set(train, held, count, 13, True),
    }


@functools.lru_cache(maxsize=None)
def focus_sets(count):
    """Held-out lines that stress the costly confusions (the training's focus lines, tax ids in boxes)."""
    held = render.HELD_OUT
    return {
        "focus_clean": data.fixed_set(held, [], count, 14, False, focus_share=1.0, boxed_share=0.08),
        "focus_aug": data.fixed_set(held, [], count, 15, True, focus_share=1.0, boxed_share=0.08),
    }


def all_sets(count, cache=None):
    """The evaluation sets and the focus sets; rendered once into `cache` when it is given."""
    if cache and os.path.exists(cache):
        with open(cache, "rb") as f:
            kept = pickle.load(f)
        if kept["count"] == count:
            return kept["sets"]
    made = {**sets(count), **focus_sets(count)}
    if cache:
        with open(cache + ".tmp", "wb") as f:
            pickle.dump({"count": count, "sets": made}, f)
        os.replace(cache + ".tmp", cache)
    return made


def quick(net, count):
    return {name: cer(net, s)[0] for name, s in sets(count).items()}


PROBES = ["ใบกำกับภาษี เลขที่ IV6703-0012",
          "99/123 หมู่ 4 ถนนสุขุมวิท แขวงคลองเตยเหนือ เขตวัฒนา กรุงเทพมหานคร 10110",
          "เลขประจำตัวผู้เสียภาษีอากร 0105561234567 วันที่ 15 มีนาคม 2568",
          "รวมทั้งสิ้น 12,345.67 บาท (หนึ่งหมื่นสองพันสามร้อยสี่สิบห้าบาทหกสิบเจ็ดสตางค์)"]


def probe(net):
    """Fixed invoice lines, rendered clean in each held-out font."""
    r = random.Random(21)
    renderer = render.Renderer(render.HELD_OUT, [])
    for fam in render.HELD_OUT:
        for text in PROBES:
            crop = render.render_crop(renderer, charset.normalize(text), fam, r, False, 3200)
            got = read(net, [crop])[0]
            print(f"  [{fam}] {'ok  ' if got == charset.normalize(text) else 'DIFF'} {got!r}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint")
    ap.add_argument("--lines", type=int, default=1000)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--show", type=int, default=0, help="print this many wrong readings per set")
    ap.add_argument("--top", type=int, default=20, help="other confusions listed in the table")
    ap.add_argument("--cache", help="file keeping the rendered sets, so that the next evaluation skips rendering")
    ap.add_argument("--narrow", type=float, nargs="*", default=[],
                    help="also the CER of the held-out sets with their crops narrowed to these shares of their width")
    args = ap.parse_args()
    torch.set_num_threads(args.threads)
    ck = torch.load(args.checkpoint, map_location="cpu")
    net = model.from_state(ck["model"], ck["num_classes"])
    net.eval()
    print(f"checkpoint: step {ck['step']}, {ck['lines']} lines, {ck['elapsed'] / 3600:.2f} h of training")
    with torch.no_grad():
        print("fixed lines:")
        probe(net)
        tables, readings = {}, {}
        evaluation_sets = all_sets(args.lines, args.cache)
        for name, samples in evaluation_sets.items():
            rate, texts = cer(net, samples)
            readings[name] = texts
            if name != "train_aug":
                tables[name] = Confusions()
                for (_, line, _), t in zip(samples, texts):
                    tables[name].add(line, t)
            per_font = {}
            for (crop, line, fam), t in zip(samples, texts):
                e, n = per_font.get(fam, (0, 0))
                per_font[fam] = (e + edit_distance(t, line), n + len(line))
            detail = ", ".join(f"{f} {e / max(n, 1):.4f}" for f, (e, n) in sorted(per_font.items()))
            print(f"{name}: CER {rate:.4f} over {len(samples)} lines ({detail})")
            n_shown = 0
            for (crop, line, fam), t in zip(samples, texts):
                if n_shown < args.show and t != line:
                    print(f"  [{fam}] want {line!r}\n  {' ' * len(fam)}   got  {t!r}")
                    n_shown += 1
        for share in args.narrow:
            for name in ("heldout_clean", "heldout_aug"):
                rate, _ = cer(net, narrowed(evaluation_sets[name], share))
                print(f"{name} narrowed to {share:.0%} of its width: CER {rate:.4f}")
        print("confusions on the held-out fonts:")
        print(confusion_table(tables, args.top))
        clean = evaluation_sets["heldout_clean"]
        upright = confidences(net, [s[0] for s in clean])
        m = turned_medians(net, clean, upright)
        print(f"median confidence on heldout_clean, upright / turned half a turn: all lines {m['upright']:.3f} / "
              f"{m['turned']:.3f}, Latin-only lines {m['upright_latin']:.3f} / {m['turned_latin']:.3f} "
              "(the engine looks for an upside-down page only below 0.8)")
        print("chance that a heldout_clean line read right is read more surely than one read wrong: "
              f"{confidence_separation(upright, readings['heldout_clean'], clean):.3f}")


if __name__ == "__main__":
    main()
