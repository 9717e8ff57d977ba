"""The hold on a kept model's readings: nothing when the readings agree, per label, and never on the lines that
hold the spared class. Run with: /usr/bin/python3 -m unittest test_kept_reading"""
import math
import unittest

import torch

import train

SLASH = 5


def steps(*rows):
    """Log-probabilities (T, 1, C) of steps given as probability rows."""
    return torch.tensor(rows).clamp_min(1e-30).log().unsqueeze(1)


class KeptReadingLoss(unittest.TestCase):
    def test_cases(self):
        sure = [1.0, 0.0, 0.0, 0.0, 0.0, 0.0]
        half = [0.5, 0.5, 0.0, 0.0, 0.0, 0.0]
        moved = steps(half, sure)
        kept = steps(sure, sure)
        # KL(sure || half) at the first step: log 2; none at the second
        cases = [
            ("same reading", kept, kept, [[1, 2]], 0.0),
            ("moved, per label", moved, kept, [[1, 2]], math.log(2) / 2),
            ("a line with the spared class is left to its labels", moved, kept, [[1, SLASH]], 0.0),
        ]
        for name, now, before, labels, want in cases:
            with self.subTest(name):
                targets = torch.tensor([x for l in labels for x in l])
                lengths = torch.tensor([len(l) for l in labels])
                got = train.kept_reading_loss(now, before, targets, lengths, SLASH).item()
                self.assertAlmostEqual(got, want, places=5)

    def test_the_mean_is_over_the_held_lines_only(self):
        sure = [1.0, 0.0, 0.0, 0.0, 0.0, 0.0]
        half = [0.5, 0.5, 0.0, 0.0, 0.0, 0.0]
        now = torch.cat([steps(half), steps(half)], 1)  # two lines, one step each
        before = torch.cat([steps(sure), steps(sure)], 1)
        targets = torch.tensor([1, SLASH])
        lengths = torch.tensor([1, 1])
        got = train.kept_reading_loss(now, before, targets, lengths, SLASH).item()
        self.assertAlmostEqual(got, math.log(2), places=5)


if __name__ == "__main__":
    unittest.main()
