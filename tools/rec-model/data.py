"""Batches of rendered lines, made in worker processes: lines of similar width go together so that
little padding is spent; padding is 0.0 (mid-grey), as the engine pads a batch."""
import random

import numpy as np
import torch

import charset
import render
import textgen


def to_tensor(crops):
    """[N, 3, 48, W] of (v / 255 - 0.5) * 2, zero beyond each crop's width."""
    width = max(c.shape[1] for c in crops)
    batch = np.zeros((len(crops), 3, render.HEIGHT, width), np.float32)
    for k, c in enumerate(crops):
        batch[k, :, :, : c.shape[1]] = (c.astype(np.float32) / np.float32(255.0) - np.float32(0.5)) * 2
    return torch.from_numpy(batch)


def used_width(image):
    """Columns of a batch's crop [3, 48, W] up to its last one that is not padding. No pixel of a crop maps to
    exactly 0.0, the padding value ((v / 255 - 0.5) * 2 for whole v)."""
    used = (image[0] != 0).any(0).nonzero()
    return int(used[-1]) + 1 if len(used) else 0


def fits(crop_width, labels, substeps=1):
    """CTC needs a step per label and one between repeated labels; leave some slack. The model gives
    `substeps` output steps per 8 columns."""
    repeats = sum(1 for a, b in zip(labels, labels[1:]) if a == b)
    return crop_width // 8 * substeps >= len(labels) + repeats + 2


def make_sample(renderer, families, r, augment, max_width, body_cut_share=0.0, marks_share=0.0, focus_share=0.0,
                boxed_share=0.0, family_weights=None, squeeze_share=0.0, substeps=1, tight_slash_share=0.0,
                title_share=0.0, title_varied_share=0.0):
    """A crop with its text and labels, wide enough that a model giving `substeps` output steps per 8
    columns has the steps its labels need (`fits`). `focus_share` of the lines come from `textgen.focus_line`,
    `boxed_share` are tax ids in boxes and `title_share` documents' titles (`textgen.title_line`, with
    `title_varied_share` of their parts other words) (the draws are made only when a share is not zero, so the
    fixed evaluation sets stay as they were); `family_weights`, when given, weighs the choice of the font;
    `squeeze_share` and `tight_slash_share` are handed to `render.render_crop`."""
    def family():
        return r.choices(families, family_weights)[0] if family_weights else r.choice(families)

    while True:
        boxed = boxed_share > 0 and r.random() < boxed_share
        if boxed:
            line = charset.normalize(textgen.boxed_tax_id(r))
        elif title_share > 0 and r.random() < title_share:
            line = charset.normalize(textgen.title_line(r, title_varied_share))
        elif focus_share > 0 and r.random() < focus_share:
            line = textgen.focus_line(r)
        else:
            line = textgen.random_line(r)
        if augment and marks_share > 0 and r.random() < marks_share:
            crop = render.render_crop(renderer, line, family(), r, augment, max_width, marks_only=True)
            if crop is not None:
                return crop, "", []
            continue
        labels = charset.encode(line)
        crop = render.render_crop(renderer, line, family(), r, augment, max_width,
                                  body_cut_share=body_cut_share, boxes=boxed, squeeze_share=squeeze_share,
                                  tight_slash_share=tight_slash_share)
        if crop is not None and fits(crop.shape[1], labels, substeps):
            return crop, line, labels


class Lines(torch.utils.data.IterableDataset):
    def __init__(self, families, held_out, batch_size, seed, augment_share=0.8, max_width=1600, pool=8,
                 body_cut_share=0.35, marks_share=0.03, focus_share=0.0, boxed_share=0.0, family_weights=None,
                 squeeze_share=0.0, substeps=1, tight_slash_share=0.0, title_share=0.0,
                 title_varied_share=0.0):
        self.families = families
        self.held_out = held_out
        self.batch_size = batch_size
        self.seed = seed
        self.augment_share = augment_share
        self.max_width = max_width
        self.pool = pool
        self.body_cut_share = body_cut_share
        self.marks_share = marks_share
        self.focus_share = focus_share
        self.boxed_share = boxed_share
        self.family_weights = family_weights
        self.squeeze_share = squeeze_share
        self.substeps = substeps
        self.tight_slash_share = tight_slash_share
        self.title_share = title_share
        self.title_varied_share = title_varied_share

    def __iter__(self):
        info = torch.utils.data.get_worker_info()
        wid = info.id if info else 0
        r = random.Random(self.seed * 1000 + wid)
        renderer = render.Renderer(self.families, self.held_out)
        while True:
            samples = [make_sample(renderer, self.families, r, r.random() < self.augment_share, self.max_width,
                                   self.body_cut_share, self.marks_share, self.focus_share, self.boxed_share,
                                   self.family_weights, self.squeeze_share, self.substeps,
                                   self.tight_slash_share, self.title_share,
                                   self.title_varied_share)
                       for _ in range(self.batch_size * self.pool)]
            samples.sort(key=lambda s: s[0].shape[1])
            batches = [samples[i:i + self.batch_size] for i in range(0, len(samples), self.batch_size)]
            r.shuffle(batches)
            for b in batches:
                crops = [s[0] for s in b]
                labels = [s[2] for s in b]
                yield to_tensor(crops), torch.tensor([x for l in labels for x in l], dtype=torch.long), \
                    torch.tensor([len(l) for l in labels], dtype=torch.long)


def fixed_set(families, held_out, count, seed, augment, max_width=1600, focus_share=0.0, boxed_share=0.0):
    """A reproducible evaluation set: (crop, text) pairs spread evenly over the families."""
    r = random.Random(seed)
    renderer = render.Renderer(families, held_out)
    out = []
    for i in range(count):
        fam = families[i % len(families)]
        crop, line, _ = make_sample(renderer, [fam], r, augment, max_width, focus_share=focus_share,
                                    boxed_share=boxed_share)
        out.append((crop, line, fam))
    return out
