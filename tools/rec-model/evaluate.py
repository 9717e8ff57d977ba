"""Character error rate on lines rendered in held-out fonts (never seen in training), clean and with
the augmentations, and on the training fonts with augmentations."""
import argparse
import functools
import random

import torch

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


def read(net, crops, batch=16):
    out = []
    order = sorted(range(len(crops)), key=lambda i: crops[i].shape[1])
    texts = [None] * len(crops)
    for s in range(0, len(order), batch):
        idx = order[s:s + batch]
        logits = net(data.to_tensor([crops[i] for i in idx]))
        best = logits.argmax(2)
        for k, i in enumerate(idx):
            texts[i] = charset.normalize(charset.decode_greedy(best[k].tolist()))
    return texts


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
    args = ap.parse_args()
    torch.set_num_threads(args.threads)
    ck = torch.load(args.checkpoint, map_location="cpu")
    net = model.Recognizer(ck["num_classes"])
    net.load_state_dict(ck["model"])
    net.eval()
    print(f"checkpoint: step {ck['step']}, {ck['lines']} lines, {ck['elapsed'] / 3600:.2f} h of training")
    with torch.no_grad():
        print("fixed lines:")
        probe(net)
        for name, samples in sets(args.lines).items():
            rate, texts = cer(net, samples)
            per_font = {}
            for (crop, line, fam), t in zip(samples, texts):
                e, n = per_font.get(fam, (0, 0))
                per_font[fam] = (e + edit_distance(t, line), n + len(line))
            detail = ", ".join(f"{f} {e / max(n, 1):.4f}" for f, (e, n) in sorted(per_font.items()))
            print(f"{name}: CER {rate:.4f} over {len(samples)} lines ({detail})")
            shown = 0
            for (crop, line, fam), t in zip(samples, texts):
                if shown < args.show and t != line:
                    print(f"  [{fam}] want {line!r}\n  {' ' * len(fam)}   got  {t!r}")
                    shown += 1


if __name__ == "__main__":
    main()
