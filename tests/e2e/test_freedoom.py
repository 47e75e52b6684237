"""orvant on real WADs: Freedoom's, re-signed as PWADs, cross-checked with an
independent WAD reader (omg)."""
import os
import pathlib
import shutil
import struct
import unittest

from orvant_run import SCAN_FILTERS, FolderTest, lines, run

FREEDOOM = pathlib.Path("/usr/share/games/doom")
try:
    import omg
except ImportError:  # the run script installs it; say so plainly if it is missing
    omg = None


def directory(data):
    """(name offset, name) of every lump, from the WAD's own directory."""
    count, offset = struct.unpack_from("<ii", data, 4)
    entries = []
    for i in range(count):
        at = offset + 16 * i
        entries.append((at + 8, data[at + 8:at + 16].rstrip(b"\0")))
    return entries


def map_lumps(path):
    return {name: [(lump_name, lump.data) for lump_name, lump in group.items() if lump_name != "_HEADER_"]
            for name, group in omg.WAD(str(path)).maps.items()}


@unittest.skipIf(omg is None or not (FREEDOOM / "freedoom2.wad").exists() or os.environ.get("ORVANT_NO_FREEDOOM"),
                 "needs Debian's freedoom and python3-omg")
class Freedoom(FolderTest):
    def pwad(self, name):
        data = b"PWAD" + (FREEDOOM / name).read_bytes()[4:]
        return self.folder.write(name, data), data

    def test_listing_matches_the_wad_reader(self):
        # The tool as installed, then with each first filter in turn: on a
        # machine with AVX2 the tool itself never runs the narrower ones.
        for name, count in (("freedoom1.wad", 36), ("freedoom2.wad", 32)):
            for scan_filter in (None, *SCAN_FILTERS):
                with self.subTest(name, scan_filter=scan_filter):
                    self.check_listing(name, count, scan_filter)

    def check_listing(self, name, count, scan_filter):
        path, _ = self.pwad(name)
        out, status = run([name], cwd=self.folder.path, scan_filter=scan_filter)
        self.assertEqual(status, 0)
        expected = [n.encode() for n in omg.WAD(str(path)).maps.keys()]
        self.assertEqual(len(expected), count)
        heading = b'PWAD "' + name.upper().encode() + b'" contains level(s):\r\n'
        listed = out.split(heading, 1)[1]
        self.assertEqual(listed, lines(*expected))

    def test_rename_moves_one_level_and_nothing_else(self):
        for name, old, new in (("freedoom2.wad", "MAP01", "E1M1"), ("freedoom1.wad", "E1M1", "MAP01")):
            with self.subTest(name):
                path, before = self.pwad(name)
                levels_before = map_lumps(path)
                out, status = run([name, old.lower(), new.lower()], stdin=b"y", cwd=self.folder.path)
                self.assertTrue(out.endswith(lines(b"Changed to " + new.encode())), out)
                self.assertEqual(status, 0)

                after = path.read_bytes()
                marker_at = next(at for at, lump in directory(before) if lump == old.encode())
                written = new.encode().ljust(5, b"\0")
                self.assertEqual(after, before[:marker_at] + written + before[marker_at + 5:])

                levels_after = map_lumps(path)
                self.assertNotIn(old, levels_after)
                self.assertEqual(levels_after[new], levels_before[old])
                for other in set(levels_before) - {old}:
                    self.assertEqual(levels_after[other], levels_before[other])


if __name__ == "__main__":
    unittest.main()
