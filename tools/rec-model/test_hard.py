import unittest

import numpy as np
import torch

import data
import hard


def batch(*widths, grey=191):
    """A batch as the workers make it: crops of these widths, padded after each."""
    return data.to_tensor([np.full((48, w), grey, np.uint8) for w in widths])


class HardLinesTest(unittest.TestCase):
    def test_keeps_the_hardest_and_drops_lines_shown_enough(self):
        pool = hard.HardLines(capacity=2, replays=2)
        pool.offer([0.1, 0.9, 0.5, 2.0], batch(8, 16, 24, 32), [[1], [2], [3], [4]], [0, 0, 0, 2])
        # the line already shown twice again never re-enters, however hard
        self.assertEqual([lab for _, _, lab, _ in pool.lines], [[2], [3]])
        # a full pool takes only a line harder than its easiest
        pool.offer([0.5, 0.7], batch(8, 8), [[5], [6]], [0, 0])
        self.assertEqual([lab for _, _, lab, _ in pool.lines], [[2], [6]])

    def test_a_line_comes_back_bit_for_bit_and_without_its_padding(self):
        grey = (np.arange(48 * 40).reshape(48, 40) % 255 + 1).astype(np.uint8)
        images = data.to_tensor([grey, np.full((48, 64), 9, np.uint8)])
        pool = hard.HardLines()
        pool.offer([1.0, 0.0], images, [[5], [6]], [0, 0])
        (back, labels, shown), = pool.take(1, 40)
        self.assertTrue(torch.equal(back, images[0, :, :, :40]))
        self.assertEqual((labels, shown), ([5], 0))

    def test_nan_loss_is_not_kept(self):
        pool = hard.HardLines()
        pool.offer([float("nan")], batch(8), [[1]], [0])
        self.assertEqual(pool.lines, [])

    def test_take_picks_the_nearest_widths_and_removes_them(self):
        pool = hard.HardLines()
        pool.offer([1, 2, 3, 4], batch(10, 200, 96, 400), [[1], [2], [3], [4]], [0, 1, 0, 0])
        taken = pool.take(2, 150)
        self.assertEqual(sorted(c.shape[-1] for c, _, _ in taken), [96, 200])
        self.assertEqual(sorted(s for _, _, s in taken), [0, 1])
        self.assertEqual(sorted(c.shape[-1] for _, c, _, _ in pool.lines), [10, 400])
        self.assertEqual(pool.take(0, 100), [])

    def test_join_pads_to_the_widest_and_keeps_labels_in_order(self):
        images = batch(16, 10)
        taken = [(batch(24, grey=40)[0], [7, 8, 9], 1)]
        out, targets, lengths = hard.join(images, torch.tensor([1, 2, 3]), torch.tensor([2, 1]), taken)
        self.assertEqual(tuple(out.shape), (3, 3, 48, 24))
        self.assertEqual([data.used_width(x) for x in out], [16, 10, 24])
        self.assertEqual(hard.split_labels(targets, lengths), [[1, 2], [3], [7, 8, 9]])

    def test_join_without_lines_returns_the_batch(self):
        images = batch(8)
        out, _, _ = hard.join(images, torch.tensor([1]), torch.tensor([1]), [])
        self.assertIs(out, images)


if __name__ == "__main__":
    unittest.main()
