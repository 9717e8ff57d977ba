"""A pool of the lines the model read worst, shown again beside fresh ones: the confusions that are left
(a mark above the line, a comma, a slash) are rare in fresh lines, and a line that held one is the likeliest
to hold it again."""
import torch

import data


def to_grey(crop):
    """A crop [3, 48, w] of (v / 255 - 0.5) * 2 as its grey values v [48, w] (all three channels are alike): the
    pool keeps a twelfth of the bytes, and small blocks that live long fragment the heap less."""
    return ((crop[0] / 2 + 0.5) * 255).round().to(torch.uint8)


def from_grey(grey):
    """The crop [3, 48, w] again, computed as the batches are, so that it is bit for bit the one offered."""
    return ((grey.float() / 255 - 0.5) * 2).expand(3, -1, -1)


class HardLines:
    """Keeps the `capacity` lines with the highest loss per label seen so far; each is shown again at most
    `replays` times, so that an illegible line does not stay forever."""

    def __init__(self, capacity=512, replays=2):
        self.capacity = capacity
        self.replays = replays
        self.lines = []  # (loss per label, grey values [48, w], labels, times shown again)

    def take(self, count, width):
        """Up to `count` lines whose widths lie nearest `width` (a batch of that width pads them least),
        removed from the pool: crops, label lists and the times each was shown again."""
        if not self.lines or count <= 0:
            return []
        order = sorted(range(len(self.lines)), key=lambda k: abs(self.lines[k][1].shape[-1] - width))
        chosen = set(order[:count])
        taken = [self.lines[k] for k in sorted(chosen)]
        self.lines = [x for k, x in enumerate(self.lines) if k not in chosen]
        return [(from_grey(grey), labels, shown) for _, grey, labels, shown in taken]

    def offer(self, losses, images, labels, shown):
        """The lines of a batch [N, 3, 48, W] just read, with their loss per label; the hardest `capacity` of
        pool and batch stay. A line no harder than the easiest of a full pool is not even cut out."""
        floor = self.lines[-1][0] if len(self.lines) >= self.capacity else float("-inf")
        for image, loss, lab, n in zip(images, losses, labels, shown):
            if n < self.replays and loss > floor:  # NaN is never greater
                self.lines.append((float(loss), to_grey(image[:, :, : data.used_width(image)]), lab, n))
        self.lines.sort(key=lambda x: -x[0])
        del self.lines[self.capacity:]


def join(images, targets, target_lengths, taken):
    """The batch with the taken lines appended: images padded to the widest, labels concatenated."""
    if not taken:
        return images, targets, target_lengths
    width = max(images.shape[-1], max(c.shape[-1] for c, _, _ in taken))
    out = images.new_zeros((images.shape[0] + len(taken),) + images.shape[1:3] + (width,))
    out[: images.shape[0], :, :, : images.shape[-1]] = images
    for k, (crop, _, _) in enumerate(taken):
        out[images.shape[0] + k, :, :, : crop.shape[-1]] = crop
    extra = [x for _, lab, _ in taken for x in lab]
    targets = torch.cat([targets, torch.tensor(extra, dtype=torch.long)])
    target_lengths = torch.cat([target_lengths, torch.tensor([len(l) for _, l, _ in taken], dtype=torch.long)])
    return out, targets, target_lengths


def split_labels(targets, target_lengths):
    """The concatenated labels of a batch as one list per line."""
    out, at = [], 0
    for n in target_lengths.tolist():
        out.append(targets[at:at + n].tolist())
        at += n
    return out
