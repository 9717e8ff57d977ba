"""Title lines: every document title must be writable in the model's classes once normalised, or a worker that
draws it has no labels for its crop. Run with: /usr/bin/python3 -m unittest test_titles"""
import random
import unittest

import charset
import textgen


class TitleLineTest(unittest.TestCase):
    def test_every_title_and_mark_can_be_taught(self):
        for title in textgen.DOCUMENT_TITLES + textgen.DOCUMENT_TITLES_EN + textgen.TITLE_MARKS:
            with self.subTest(title=title):
                self.assertIsNotNone(charset.encode(charset.normalize(title)))

    def test_a_slash_often_stands_between_two_thai_titles(self):
        r = random.Random(3)
        lines = [textgen.title_line(r) for _ in range(500)]
        thai_pairs = [line for line in lines if any(f"{a}/{b}" in line for a in textgen.DOCUMENT_TITLES
                                                    for b in textgen.DOCUMENT_TITLES)]
        self.assertGreater(len(thai_pairs), 150)

    def test_varied_parts_are_other_words_and_none_unless_asked(self):
        titles = set(textgen.DOCUMENT_TITLES + textgen.DOCUMENT_TITLES_EN)
        def parts(share):
            r = random.Random(5)
            return [p.strip() for _ in range(500) for p in textgen.title_line(r, share).split("/")]
        def others(share):
            return [p for p in parts(share) if not any(p == t or p.startswith(t + " ") or p.endswith(" " + t)
                                                       for t in titles)]
        self.assertEqual(others(0.0), [])
        self.assertGreater(len(others(0.5)), len(parts(0.5)) // 3)


if __name__ == "__main__":
    unittest.main()
