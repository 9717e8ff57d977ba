import math
import unittest

import evaluate


class Separation(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("every right line surer than every wrong one", [0.99, 0.95], [0.7, 0.6], 1.0),
            ("every wrong line surer", [0.5], [0.9, 0.8], 0.0),
            ("ties count half", [0.9, 0.9], [0.9], 0.5),
            ("one pair of four out of order", [0.99, 0.8], [0.9, 0.7], 0.75),
        ]
        for name, right, wrong, want in cases:
            with self.subTest(name):
                self.assertAlmostEqual(evaluate.separation(right, wrong), want)

    def test_undefined_without_both_kinds(self):
        for right, wrong in (([0.9], []), ([], [0.9]), ([], [])):
            self.assertTrue(math.isnan(evaluate.separation(right, wrong)))


if __name__ == "__main__":
    unittest.main()
