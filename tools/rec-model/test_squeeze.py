"""Narrowed training crops: an augmented crop drawn with `squeeze_share` 1 is the same line narrowed to
50-90 % of its width; a clean crop is never narrowed and draws nothing more, so the fixed evaluation sets
stay as they were. Run with: /usr/bin/python3 -m unittest test_squeeze"""
import random
import unittest

import numpy as np

import render

LINES = ["รวมเงิน 5,177.61 บาท", "เลขที่ IV6703-0012 วันที่ 07/08/2568", "ภาษีมูลค่าเพิ่ม 7%"]


class SqueezeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.renderer = render.Renderer(render.training_families(), held_out=[])

    def crop(self, text, seed, augment, squeeze_share):
        r = random.Random(seed)
        crop = render.render_crop(self.renderer, text, "Loma", r, augment, 4000, squeeze_share=squeeze_share)
        return crop, r.random()

    def test_augmented_crops_are_narrowed(self):
        for seed, text in enumerate(LINES):
            with self.subTest(text=text):
                (wide, _), (narrow, _) = self.crop(text, seed, True, 0.0), self.crop(text, seed, True, 1.0)
                self.assertEqual(narrow.shape[0], render.HEIGHT)
                self.assertGreaterEqual(narrow.shape[1], int(wide.shape[1] * 0.5))
                self.assertLessEqual(narrow.shape[1], int(wide.shape[1] * 0.9) + 1)

    def test_clean_crops_are_left_as_they_were(self):
        for seed, text in enumerate(LINES):
            with self.subTest(text=text):
                clean, after_clean = self.crop(text, seed, False, 0.0)
                squeezed_clean, after_squeezed = self.crop(text, seed, False, 1.0)
                np.testing.assert_array_equal(clean, squeezed_clean)
                self.assertEqual(after_clean, after_squeezed)


if __name__ == "__main__":
    unittest.main()
