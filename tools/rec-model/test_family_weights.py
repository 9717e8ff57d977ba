"""The font weights of training must give Sarabun and the added families the shares asked for, and every
other font the same weight. Run with: /usr/bin/python3 -m unittest test_family_weights"""
import unittest

import render
import train

FAMILIES = render.training_families() + list(render.LATIN_FAMILIES)
WITH_ADDED = FAMILIES + list(render.ADDED_FAMILIES)


def share(families, weights, chosen):
    return sum(w for f, w in zip(families, weights) if chosen(f)) / sum(weights)


class FamilyWeightsTest(unittest.TestCase):
    def test_shares(self):
        cases = [  # families, Sarabun's share, the added families' share
            (FAMILIES, 0.12, 0.0),
            (WITH_ADDED, 0.12, 0.3),
            (WITH_ADDED, 0.0, 0.3),
            (WITH_ADDED, 0.2, 0.5),
        ]
        for families, sarabun, added in cases:
            with self.subTest(families=len(families), sarabun=sarabun, added=added):
                weights = train.family_weights(families, sarabun, added)
                self.assertEqual(len(weights), len(families))
                if sarabun:
                    self.assertAlmostEqual(share(families, weights, lambda f: f == "Sarabun"), sarabun)
                self.assertAlmostEqual(share(families, weights, lambda f: f in render.ADDED_FAMILIES), added)
                rest = {w for f, w in zip(families, weights)
                        if f not in render.ADDED_FAMILIES and (f != "Sarabun" or not sarabun)}
                self.assertEqual(rest, {1.0})

    def test_no_shares_means_even_choice(self):
        self.assertIsNone(train.family_weights(FAMILIES, 0.0, 0.0))


if __name__ == "__main__":
    unittest.main()
