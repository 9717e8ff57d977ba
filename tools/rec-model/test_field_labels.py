"""Field-label focus lines: every label the document analysis looks for must be writable in the model's
classes once normalised, or `focus_line` silently draws another line and the label is never taught.
Run with: /usr/bin/python3 -m unittest test_field_labels"""
import random
import unittest

import charset
import textgen


class FieldLabelTest(unittest.TestCase):
    def test_every_label_can_be_taught(self):
        for kind, labels in textgen.FIELD_LABELS.items():
            for label in labels:
                with self.subTest(kind=kind, label=label):
                    self.assertIsNotNone(charset.encode(charset.normalize(label)))

    def test_lines_hold_a_label_then_its_value(self):
        r = random.Random(7)
        labels = [label for kind in textgen.FIELD_LABELS.values() for label in kind]
        for _ in range(200):
            line = textgen.field_label_line(r)
            with self.subTest(line=line):
                label = max((label for label in labels if line.startswith(label)), key=len, default=None)
                self.assertIsNotNone(label)
                self.assertTrue(line[len(label):].strip(" :"), "no value after the label")
                self.assertIsNotNone(charset.encode(charset.normalize(line)))


if __name__ == "__main__":
    unittest.main()
