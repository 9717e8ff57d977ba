"""Splitting the class layer must give more steps that read as the old ones did, and a state the tools
load with its steps per column. Run with: /usr/bin/python3 -m unittest test_split"""
import unittest

import torch

import charset
import data
import model
import split


class SplitTest(unittest.TestCase):
    def setUp(self):
        torch.manual_seed(4)
        self.net = model.Recognizer(charset.NUM_CLASSES, hidden=8).eval()
        self.x = torch.rand(3, 3, 48, 96)

    def test_each_column_gives_its_steps_the_old_scores_and_readings(self):
        for substeps in (1, 2, 3):
            with self.subTest(substeps=substeps):
                state = split.split_state(self.net.state_dict(), charset.NUM_CLASSES, substeps)
                net = model.from_state(state, charset.NUM_CLASSES).eval()
                self.assertEqual(net.substeps, substeps)
                with torch.no_grad():
                    old, new = self.net(self.x), net(self.x)
                self.assertEqual(new.shape[1], old.shape[1] * substeps)
                torch.testing.assert_close(new, old.repeat_interleave(substeps, dim=1))
                for k in range(len(self.x)):
                    self.assertEqual(charset.decode_greedy(new[k].argmax(1).tolist()),
                                     charset.decode_greedy(old[k].argmax(1).tolist()))

    def test_refuses_to_split_twice_or_to_nothing(self):
        state = split.split_state(self.net.state_dict(), charset.NUM_CLASSES, 2)
        with self.assertRaises(ValueError):
            split.split_state(state, charset.NUM_CLASSES, 2)
        with self.assertRaises(ValueError):
            split.split_state(self.net.state_dict(), charset.NUM_CLASSES, 0)


class FitsTest(unittest.TestCase):
    def test_a_split_model_is_shown_narrower_lines(self):
        # '5,177.61': 8 labels and one repeat, so 11 steps with the slack
        labels = charset.encode("5,177.61")
        for width, substeps, fits in ((88, 1, True), (87, 1, False), (48, 2, True), (47, 2, False),
                                      (24, 3, False), (32, 3, True)):
            with self.subTest(width=width, substeps=substeps):
                self.assertEqual(data.fits(width, labels, substeps), fits)


if __name__ == "__main__":
    unittest.main()
