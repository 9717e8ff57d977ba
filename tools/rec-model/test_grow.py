"""Growing the LSTM or the convolutions must leave the readings as they were and give a state the tools load at
its new width.
Run with: /usr/bin/python3 -m unittest test_grow"""
import unittest

import torch

import grow
import model


class GrowTest(unittest.TestCase):
    def setUp(self):
        torch.manual_seed(3)
        self.net = model.Recognizer(12, hidden=8).eval()
        # batch statistics away from the fresh defaults, so the test covers the whole model
        for m in self.net.modules():
            if isinstance(m, torch.nn.BatchNorm2d):
                m.running_mean.uniform_(-0.2, 0.2)
                m.running_var.uniform_(0.5, 1.5)
        self.x = torch.rand(3, 3, 48, 96)

    def test_grown_model_reads_as_before(self):
        for new_hidden in (8, 9, 20):
            with self.subTest(new_hidden=new_hidden):
                grown = model.from_state(grow.grow_state(self.net.state_dict(), new_hidden), 12).eval()
                self.assertEqual(model.hidden_size(grown.state_dict()), new_hidden)
                with torch.no_grad():
                    torch.testing.assert_close(grown(self.x), self.net(self.x), atol=1e-5, rtol=1e-5)

    def test_new_units_can_learn(self):
        # a new unit whose every weight were zero would stay silent whatever training did
        state = grow.grow_state(self.net.state_dict(), 12)
        for layer in ("l0", "l1_reverse"):
            hh = state[f"rnn.weight_hh_{layer}"]
            self.assertGreater(hh[8:12].abs().sum(), 0)
            self.assertGreater(state[f"rnn.weight_ih_{layer}"][8:12].abs().sum(), 0)

    def test_refuses_to_shrink(self):
        with self.assertRaises(ValueError):
            grow.grow_state(self.net.state_dict(), 6)
        with self.assertRaises(ValueError):
            grow.widen_convs(self.net.state_dict(), (16, 24, 64, 128))

    def test_widened_convolutions_read_as_before(self):
        for widths in ((16, 32, 64, 128), (32, 32, 64, 128), (24, 48, 64, 128), (32, 48, 80, 160)):
            with self.subTest(widths=widths):
                wide = model.from_state(grow.widen_convs(self.net.state_dict(), widths), 12).eval()
                self.assertEqual(model.conv_widths(wide.state_dict()), widths + (128,))
                with torch.no_grad():
                    torch.testing.assert_close(wide(self.x), self.net(self.x), atol=1e-5, rtol=1e-5)

    def test_grown_then_widened_reads_as_before(self):
        state = grow.widen_convs(grow.grow_state(self.net.state_dict(), 12), (32, 48, 64, 128))
        both = model.from_state(state, 12).eval()
        with torch.no_grad():
            torch.testing.assert_close(both(self.x), self.net(self.x), atol=1e-5, rtol=1e-5)

    def test_new_channels_can_learn(self):
        # a new channel starts silent towards the next convolution, but must itself respond to its input,
        # or no gradient would ever reach the weights that read it
        wide = model.from_state(grow.widen_convs(self.net.state_dict(), (32, 48, 64, 128)), 12).train()
        wide(self.x).logsumexp(2).sum().backward()
        first, second, third = wide.features[0], wide.features[3], wide.features[7]
        self.assertGreater(first.weight[16:].abs().sum(), 0)
        self.assertGreater(second.weight.grad[:, 16:].abs().sum(), 0)
        self.assertGreater(third.weight.grad[:, 32:].abs().sum(), 0)


if __name__ == "__main__":
    unittest.main()
