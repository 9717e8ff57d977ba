"""The recogniser's dictionary and the canonical form of its target texts.

The dictionary lists one character per line; the model's classes are 0 = CTC blank, 1..n = the
lines in order, n + 1 = a space. Targets are brought into the same canonical form the engine gives
every recognised line (NFC, runs of Thai marks ordered vowel signs / tone marks / nikhahit without
repeats, sara am rebuilt, doubled sara e merged), so the model learns to emit marks in that order.
"""
import re
import unicodedata

# Symbols beyond printable ASCII that invoices commonly carry.
EXTRA_SYMBOLS = "–—‘’“”•·×÷°±€£©®…−"


def dictionary_chars():
    chars = [chr(c) for c in range(0x0E01, 0x0E3B)]
    chars += [chr(c) for c in range(0x0E3F, 0x0E5C)]
    chars += [chr(c) for c in range(0x21, 0x7F)]
    chars += list(EXTRA_SYMBOLS)
    return chars


CHARS = dictionary_chars()
NUM_CLASSES = len(CHARS) + 2
SPACE_CLASS = len(CHARS) + 1
CLASS_OF = {c: i + 1 for i, c in enumerate(CHARS)}
CLASS_OF[" "] = SPACE_CLASS


def class_text(index):
    if index == SPACE_CLASS:
        return " "
    if 1 <= index <= len(CHARS):
        return CHARS[index - 1]
    return ""


def write_dictionary(path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for c in CHARS:
            f.write(c + "\n")


def _is_thai_mark(c):
    o = ord(c)
    return o == 0x0E31 or 0x0E34 <= o <= 0x0E3A or 0x0E47 <= o <= 0x0E4E


def _mark_rank(c):
    o = ord(c)
    if o == 0x0E4D:
        return 2
    if 0x0E48 <= o <= 0x0E4C or o == 0x0E4E:
        return 1
    return 0


_SARA_AM = re.compile("([\u0E48-\u0E4B]?)\u0E4D([\u0E48-\u0E4B]?)\u0E32")


def normalize(text):
    """The engine's canonical form of a line (blanks collapsed, ends trimmed)."""
    text = unicodedata.normalize("NFC", text)
    out = []
    i = 0
    while i < len(text):
        if _is_thai_mark(text[i]):
            j = i
            while j < len(text) and _is_thai_mark(text[j]):
                j += 1
            run = sorted(text[i:j], key=_mark_rank)
            kept = [run[0]]
            for m in run[1:]:
                if m != kept[-1]:
                    kept.append(m)
            out.extend(kept)
            i = j
        else:
            out.append(text[i])
            i += 1
    text = "".join(out)
    text = _SARA_AM.sub(lambda m: m.group(1) + m.group(2) + "\u0E33", text)
    text = text.replace("\u0E40\u0E40", "\u0E41").replace("\u0E33\u0E33", "\u0E33")
    text = re.sub("[ \t\f\v]+", " ", text)
    return text.strip()


def encode(text):
    """Class indices of a normalised text; None when it holds a character outside the dictionary."""
    try:
        return [CLASS_OF[c] for c in text]
    except KeyError:
        return None


def emitted(best):
    """(step, class) of each character that greedy CTC decoding reads from a sequence of winning class
    indices: the first step of each run of a class that is not the blank."""
    prev = 0
    for t, k in enumerate(best):
        if k != prev and k != 0:
            yield t, k
        prev = k


def decode_greedy(best):
    """Greedy CTC decoding of a sequence of winning class indices."""
    return "".join(class_text(k) for _, k in emitted(best))
