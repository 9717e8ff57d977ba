"""Slashes set tight: a line with '/' drawn with `tight_slash_share` 1 is narrower by the tightening of each
'/' and the character before it; a line without '/' draws nothing more and comes out as before, so the
fixed evaluation sets stay as they were. Run with: /usr/bin/python3 -m unittest test_tight_slash"""
import random
import unittest

import numpy as np

import render


class SlashRangesTest(unittest.TestCase):
    def test_each_slash_takes_the_character_before_it(self):
        cases = [
            ("85/65", [(1, 3)]),
            ("1/2/3", [(0, 2), (2, 4)]),
            ("/5", [(0, 1)]),
            ("๒๐/๑๑", [(3, 7)]),  # Thai digits are three bytes each
            ("ไม่มี", []),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(render.slash_ranges(text), want)


class TightSlashTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.renderer = render.Renderer(render.training_families(), held_out=[])

    def draw(self, text, seed, share):
        r = random.Random(seed)
        drawn = self.renderer.draw(text, "Loma", "Bold", 40, r, True, tight_slash_share=share)
        return drawn, r.random()

    def test_each_slash_and_the_character_before_it_are_set_tighter(self):
        for text in ["85/65", "เลขที่ IV2567/0012 วันที่ 07/08/2568", "โอนเงิน ๒๐/๑๑/๔๐"]:
            for spacing in (0.0, 3.0):
                with self.subTest(text=text, spacing=spacing):
                    plain = self.renderer.layout(text, "Loma", "Bold", 40, spacing)
                    tight = self.renderer.layout(text, "Loma", "Bold", 40, spacing, slash_spacing=-4.0)
                    narrower = plain.get_pixel_extents()[1].width - tight.get_pixel_extents()[1].width
                    self.assertAlmostEqual(narrower, 2 * text.count("/") * (spacing + 4.0), delta=1)

    def test_drawn_lines_with_a_slash_come_out_narrower(self):
        for seed, text in enumerate(["85/65", "เลขที่ IV2567/0012 วันที่ 07/08/2568"]):
            with self.subTest(text=text):
                (plain, _, _, _, _), _ = self.draw(text, seed, 0.0)
                (tight, _, _, _, _), _ = self.draw(text, seed, 1.0)
                self.assertLess(tight.shape[1], plain.shape[1])

    def test_lines_without_a_slash_are_left_as_they_were(self):
        for seed, text in enumerate(["รวมเงิน 5,177.61 บาท", "ภาษีมูลค่าเพิ่ม 7%"]):
            with self.subTest(text=text):
                (plain, ink, _, _, _), after_plain = self.draw(text, seed, 0.0)
                (tight, tight_ink, _, _, _), after_tight = self.draw(text, seed, 1.0)
                np.testing.assert_array_equal(plain, tight)
                self.assertEqual(ink, tight_ink)
                self.assertEqual(after_plain, after_tight)


if __name__ == "__main__":
    unittest.main()
