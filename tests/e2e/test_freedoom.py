"""orvant on real WADs: Freedoom's, re-signed as PWADs, cross-checked with an
independent WAD reader (omg)."""
import os
import pathlib
import re
import struct
import unittest

from orvant_run import SCAN_FILTERS, FolderTest, is_one_cause, lines, run, run_full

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
        out, err, status = run_full([name], cwd=self.folder.path, scan_filter=scan_filter)
        # A filter this machine lacks gives way to the best it has, saying so.
        if err != b"":
            self.assertTrue(err.startswith(b"orvant: ORVANT_SCAN_FILTER=" + scan_filter.encode() + b": "), err)
            self.assertTrue(is_one_cause(err), err)
        self.assertEqual(status, 0)
        expected = [n.encode() for n in omg.WAD(str(path)).maps.keys()]
        self.assertEqual(len(expected), count)
        heading = b'PWAD "' + name.upper().encode() + b'" contains level(s):\r\n'
        listed = out.split(heading, 1)[1]
        self.assertEqual(listed, lines(*expected))

    def test_list_for_scripts_matches_the_wad_reader(self):
        paths = [self.pwad(name)[0] for name in ("freedoom1.wad", "freedoom2.wad")]
        expected = [[n.encode() for n in omg.WAD(str(path)).maps.keys()] for path in paths]
        for path, levels in zip(paths, expected):
            with self.subTest(path.name):
                self.assertEqual(run_full(["--list", path.name], cwd=self.folder.path),
                                 (b"".join(level + b"\n" for level in levels), b"", 0))
        both = b"".join(path.name.encode() + b":" + level + b"\n" for path, levels in zip(paths, expected)
                        for level in levels)
        self.assertEqual(run_full(["--list", *(path.name for path in paths)], cwd=self.folder.path), (both, b"", 0))

    def test_swap_trades_two_levels_and_nothing_else(self):
        for name, one, other, answer in (("freedoom2.wad", "MAP01", "MAP05", b""),
                                         ("freedoom1.wad", "E1M1", "E3M9", b""),
                                         ("freedoom2.wad", "MAP07", "E1M1", None)):
            with self.subTest(name, one=one, other=other):
                path, before = self.pwad(name)
                if answer is None:
                    # freedoom2 has no E1M1: give one of its levels that name first.
                    run([name, "map30", "e1m1"], stdin=b"y", cwd=self.folder.path)
                    before = path.read_bytes()
                levels_before = map_lumps(path)
                out, status = run(["--swap", name, one.lower(), other.lower()], stdin=b"y", cwd=self.folder.path)
                self.assertTrue(out.endswith(lines(f"Swapped to {other} {one}".encode())), out)
                self.assertEqual(status, 0)
                levels_after = map_lumps(path)
                self.assertEqual(levels_after[one], levels_before[other])
                self.assertEqual(levels_after[other], levels_before[one])
                for level in set(levels_before) - {one, other}:
                    self.assertEqual(levels_after[level], levels_before[level])
                # Only the names in the directory of the two levels and of
                # their GL markers, where node builders left them, differ.
                after = path.read_bytes()
                _, offset = struct.unpack_from("<ii", before, 4)
                self.assertEqual(after[:offset], before[:offset])
                for at, lump in directory(before):
                    if lump not in (one.encode(), other.encode(), b"GL_" + one.encode(), b"GL_" + other.encode()):
                        self.assertEqual(after[at - 8:at + 8], before[at - 8:at + 8], lump)

    def test_a_filter_of_no_known_name_gives_way_to_the_best(self):
        path, _ = self.pwad("freedoom2.wad")
        best, _ = run(["freedoom2.wad"], cwd=self.folder.path)
        for asked in ("mmx", "AVX2", "avx2 "):
            with self.subTest(asked=asked):
                out, err, status = run_full(["freedoom2.wad"], cwd=self.folder.path, scan_filter=asked)
                self.assertEqual((out, status), (best, 0))
                self.assertRegex(err, rb"^orvant: ORVANT_SCAN_FILTER=" + re.escape(asked.encode()) +
                                 rb": no filter of that name runs here; the (avx2|sse2|neon|portable) filter scans instead\r?\n$")
        # The listing for scripts tells it once, whatever the number of files.
        listed, _ = run(["--list", "freedoom2.wad", "freedoom2.wad"], cwd=self.folder.path)
        out, err, status = run_full(["--list", "freedoom2.wad", "freedoom2.wad"], cwd=self.folder.path,
                                    scan_filter="mmx")
        self.assertEqual((out, status), (listed, 0))
        self.assertRegex(err, rb"^orvant: ORVANT_SCAN_FILTER=mmx: no filter of that name runs here; "
                              rb"the (avx2|sse2|neon|portable) filter scans instead\r?\n$")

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
