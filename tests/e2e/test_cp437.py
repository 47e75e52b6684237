"""The tool's code page 437 table, all 256 entries, against Python's cp437
codec; the bytes 0 to 31 and 127, which the codec leaves as controls, show
the DOS glyphs (0 a blank cell)."""
import os
import subprocess
import unittest

DOS_LOW = " \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
          "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
DOS_DEL = "\u2302"


def glyph(byte):
    if byte < 32:
        return DOS_LOW[byte]
    if byte == 127:
        return DOS_DEL
    return bytes([byte]).decode("cp437")


@unittest.skipIf("ORVANT_CP437_TABLE" not in os.environ, "needs the cp437_table program of the tests' build")
class CodePage437(unittest.TestCase):
    def test_every_entry_matches_the_codec(self):
        out = subprocess.run([os.environ["ORVANT_CP437_TABLE"]], stdout=subprocess.PIPE, check=True,
                             timeout=60).stdout
        rows = out.decode("utf-8").split("\n")
        self.assertEqual(rows[-1], "")
        self.assertEqual(len(rows) - 1, 256)
        for byte, row in enumerate(rows[:-1]):
            with self.subTest(byte=byte):
                utf8, utf16, back = row.split("\t")
                self.assertEqual(utf8, glyph(byte))
                self.assertEqual(int(utf16, 16), ord(glyph(byte)), "the Windows console's unit")
                if byte >= 128:
                    self.assertEqual(int(back), byte, "a typed glyph gives its byte back")


if __name__ == "__main__":
    unittest.main()
