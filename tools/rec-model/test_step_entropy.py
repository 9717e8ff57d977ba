import math
import unittest

import torch

import train


class StepEntropy(unittest.TestCase):
    def test_cases(self):
        sure = torch.tensor([[1.0, 0.0, 0.0, 0.0]])
        even = torch.full((1, 4), 0.25)
        half = torch.tensor([[0.5, 0.5, 0.0, 0.0]])
        cases = [
            ("one class sure", sure, 0.0),
            ("spread evenly over four", even, math.log(4)),
            ("split between two", half, math.log(2)),
            ("the mean over steps", torch.cat([sure, even]), math.log(4) / 2),
        ]
        for name, probs, want in cases:
            with self.subTest(name):
                log_probs = probs.clamp_min(1e-30).log().unsqueeze(1)  # T, N, C
                self.assertAlmostEqual(train.step_entropy(log_probs).item(), want, places=5)


if __name__ == "__main__":
    unittest.main()
