"""Averaging checkpoints must give the mean of their weights, keep counters whole, and refuse models of
different shapes. Run with: /usr/bin/python3 -m unittest test_average"""
import unittest

import torch

import average
import model


class AverageTest(unittest.TestCase):
    def states(self, *seeds, hidden=8):
        out = []
        for seed in seeds:
            torch.manual_seed(seed)
            out.append(model.Recognizer(12, hidden=hidden).state_dict())
        return out

    def test_weights_are_the_mean(self):
        a, b = self.states(1, 2)
        mean = average.average_states([a, b])
        for key in ("rnn.weight_hh_l1_reverse", "classify.weight", "classify.bias"):
            torch.testing.assert_close(mean[key], (a[key] + b[key]) / 2)

    def test_a_model_averaged_with_itself_reads_as_before(self):
        (a,) = self.states(4)
        net = model.from_state(a, 12).eval()
        same = model.from_state(average.average_states([a, a, a]), 12).eval()
        x = torch.rand(2, 3, 48, 96)
        with torch.no_grad():
            torch.testing.assert_close(same(x), net(x))

    def test_counters_come_from_the_last_checkpoint(self):
        a, b = self.states(1, 2)
        counters = [k for k, v in a.items() if not v.is_floating_point()]
        self.assertTrue(counters)
        for k in counters:
            a[k].fill_(5)
            b[k].fill_(8)
        mean = average.average_states([a, b])
        for k in counters:
            self.assertEqual(mean[k].dtype, b[k].dtype)
            self.assertTrue(torch.equal(mean[k], b[k]))

    def test_refuses_models_of_different_widths(self):
        (narrow,) = self.states(1)
        (wide,) = self.states(1, hidden=10)
        with self.assertRaises(ValueError):
            average.average_states([narrow, wide])


if __name__ == "__main__":
    unittest.main()
