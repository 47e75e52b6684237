"""orvant --swap and orvant --list end to end, output and input redirected:
byte-exact standard output and standard error, the exit status, and the
PWAD compared byte for byte afterwards."""
import os
import subprocess
import unittest

from orvant_run import (BANNER, COMMAND, ERROR_LINE_END, OPTION_FORMS, FolderTest, is_one_cause, lines, run, run_full,
                        wadgen)

UNDER_WINE = os.path.basename(COMMAND[0]) == "wine"
USAGE = lines(b"Usage: ORVANT name.wad oldmap newmap (eg. E1M4, MAP05 etc.)",
              b"     : (not entering an oldmap & newmap displays current maps in WAD)") + OPTION_FORMS
SCANNING = lines(b"Scanning")


def entry_name_at(data, name):
    """Where the directory entry's name `name` (zero-padded) begins."""
    return data.index(name.ljust(8, b"\0"))


def renamed(data, renames):
    """data with each (offset, new name) written over its entry's name."""
    out = bytearray(data)
    for offset, name in renames:
        out[offset:offset + 8] = name.ljust(8, b"\0")
    return bytes(out)


class ListForScripts(FolderTest):
    def setUp(self):
        super().setUp()
        self.folder.write("levels.wad", wadgen.wad_bytes(
            wadgen.level_lumps(b"MAP07") + [(b"MAPINFO", b"map map07 \"x\"")] + wadgen.level_lumps(b"E1M1")))
        self.folder.write("other.wad", wadgen.level_wad([b"E2M2", b"E2M1"]))
        self.folder.write("empty.wad", wadgen.wad_bytes([(b"DEMO1", b"x" * 20)]))
        self.folder.write("iwad.wad", b"IWAD" + wadgen.level_wad([b"E1M1"])[4:])
        self.folder.write("-x.wad", wadgen.level_wad([b"MAP03"]))
        # Lines enough to be sent in several pieces (no sound directory: the
        # bytes alone tell).
        self.folder.write("many.wad", b"PWAD" + (-1).to_bytes(4, "little", signed=True) + (12).to_bytes(4, "little") +
                          b"\0MAP01\0E1M2" * 7000)

    def test_the_levels_alone_one_a_line(self):
        cases = [
            (["levels.wad"], b"MAP07\nE1M1\n"),
            (["-x.wad"], b"MAP03\n"),
            (["empty.wad"], b""),
            (["levels.wad", "./other.wad"], b"levels.wad:MAP07\nlevels.wad:E1M1\n./other.wad:E2M2\n./other.wad:E2M1\n"),
            (["empty.wad", "-x.wad", "empty.wad"], b"-x.wad:MAP03\n"),
            (["many.wad"], b"MAP01\nE1M2\n" * 7000),
            (["many.wad", "other.wad"], b"many.wad:MAP01\nmany.wad:E1M2\n" * 7000 + b"other.wad:E2M2\nother.wad:E2M1\n"),
            (["--list"], b""),
        ]
        self.folder.write("--list", wadgen.level_wad([b"E3M3"]))
        cases[-1] = (["--list"], b"E3M3\n")
        for files, expected in cases:
            with self.subTest(files=files):
                self.assertEqual(run_full(["--list", *files], cwd=self.folder.path), (expected, b"", 0))

    def test_a_file_that_fails_is_told_and_the_others_listed(self):
        out, err, status = run_full(["--list", "missing.wad", "other.wad", "iwad.wad"], cwd=self.folder.path)
        self.assertEqual((out, status), (b"other.wad:E2M2\nother.wad:E2M1\n", 1))
        causes = err.split(ERROR_LINE_END)
        self.assertEqual(len(causes), 3, err)
        self.assertTrue(causes[0].startswith(b'orvant: cannot open "missing.wad"'), err)
        if not UNDER_WINE:
            self.assertEqual(causes[0], b'orvant: cannot open "missing.wad": No such file or directory')
        self.assertEqual(causes[1], b'orvant: "iwad.wad" is not a PWAD')

    def test_a_reader_that_goes_early(self):
        # As in orvant --list more.wad | head -1: the reader takes the first
        # line and goes while far more is to come than a pipe holds, so that
        # a later write fails whenever it goes. The listing ends as for any
        # output refused, with status 1 and the cause; no signal ends it.
        # Its directory is damaged (a count of -1), so that the markers are
        # found by their bytes alone.
        self.folder.write("more.wad", b"PWAD" + b"\xff" * 4 + (12).to_bytes(4, "little") +
                          b"\0MAP01\0E1M2" * 100_000)
        proc = subprocess.Popen([*COMMAND, "--list", "more.wad"], cwd=self.folder.path,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.kill)
        self.assertEqual(proc.stdout.readline(), b"MAP01\n")
        proc.stdout.close()
        _, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(is_one_cause(err) and err.startswith(b"orvant: cannot write standard output: "), err)
        if not UNDER_WINE:
            self.assertEqual(err, b"orvant: cannot write standard output: Broken pipe\n")

    def test_missing_words_get_the_usage(self):
        self.assertEqual(run_full(["--list"], cwd=self.folder.path), (BANNER + USAGE, b"", 1))

    def test_only_the_first_argument_exactly_is_the_option(self):
        for args, shown in ((["--LIST", "other.wad"], b"--LIST"), (["x.wad", "--list"], b"X.WAD"),
                            (["--swapx", "other.wad", "e2m2", "e2m1"], b"--SWAPX")):
            with self.subTest(args=args):
                self.assertEqual(run(args, cwd=self.folder.path),
                                 (BANNER + lines(b'Error: Cannot find PWAD "' + shown + b'"'), 1))
        # Any other first word is a file's name, a leading hyphen and all.
        self.assertEqual(run(["-x.wad"], cwd=self.folder.path),
                         (BANNER + SCANNING + lines(b"", b'PWAD "-X.WAD" contains level(s):', b"MAP03"), 0))


class Swap(FolderTest):
    """Two GL-noded levels of each game and one without GL nodes."""

    LUMPS = (wadgen.gl_level_lumps(b"MAP01", 1) + wadgen.gl_level_lumps(b"MAP02", 2)
             + wadgen.gl_level_lumps(b"E1M1", 3) + wadgen.level_lumps(b"MAP05", 4))
    DATA = wadgen.wad_bytes(LUMPS)

    def swap(self, *args, stdin=b""):
        path = self.folder.write("x.wad", self.DATA)
        out, status = run(["--swap", "x.wad", *args], stdin=stdin, cwd=self.folder.path)
        return out, status, path.read_bytes()

    def names(self, *pairs):
        """DATA with each (entry name, new name) renamed."""
        return renamed(self.DATA, [(entry_name_at(self.DATA, old), new) for old, new in pairs])

    def test_the_two_levels_trade_slots_and_their_gl_markers_follow(self):
        cases = [
            (["map01", "map02"], b"MAP01 MAP02", b"MAP02 MAP01",
             [(b"MAP01", b"MAP02"), (b"GL_MAP01", b"GL_MAP02"), (b"MAP02", b"MAP01"), (b"GL_MAP02", b"GL_MAP01")]),
            (["Map05", "map02"], b"MAP05 MAP02", b"MAP02 MAP05",
             [(b"MAP05", b"MAP02"), (b"MAP02", b"MAP05"), (b"GL_MAP02", b"GL_MAP05")]),
        ]
        for args, original, swapped, pairs in cases:
            with self.subTest(args=args):
                expected = BANNER + SCANNING + lines(b"", b"Original levels " + original, b"Swapped to " + swapped)
                self.assertEqual(self.swap(*args), (expected, 0, self.names(*pairs)))

    def test_across_games_asks_once(self):
        question = BANNER + SCANNING + lines(
            b"", b"Original levels E1M1 MAP01", b"", b'Warning: "X.WAD" is a DOOM PWAD,',
            b"         are you sure you want to change it to MAP01? [Y/N]")
        both = self.names((b"E1M1", b"MAP01"), (b"GL_E1M1", b"GL_MAP01"), (b"MAP01", b"E1M1"), (b"GL_MAP01", b"GL_E1M1"))
        cases = [
            (b"y", question + lines(b"Swapped to MAP01 E1M1"), 0, both),
            (b"Y", question + lines(b"Swapped to MAP01 E1M1"), 0, both),
            (b"n", question, 1, self.DATA),
            (b"\x1b", question, 1, self.DATA),
            (b"", question, 1, self.DATA),
        ]
        for stdin, output, status, after in cases:
            with self.subTest(stdin=stdin):
                self.assertEqual(self.swap("e1m1", "map01", stdin=stdin), (output, status, after))
        out, status, _ = self.swap("map02", "e1m1", stdin=b"n")
        self.assertTrue(out.endswith(lines(b'Warning: "X.WAD" is a DOOM 2 PWAD,',
                                           b"         are you sure you want to change it to E1M1? [Y/N]")), out)

    def test_nothing_changes_without_both_levels(self):
        missing = lambda level: lines(b"", b'PWAD "X.WAD" does not contain an ' + level + b" level")
        cases = [
            (["map01", "map09"], BANNER + SCANNING + missing(b"MAP09"), 1),
            (["e4m4", "map01"], BANNER + SCANNING + missing(b"E4M4"), 1),
            (["e4m4", "map09"], BANNER + SCANNING + missing(b"E4M4") + missing(b"MAP09"), 1),
            (["map01", "map01"], BANNER + SCANNING + lines(b"", b"Original levels MAP01 MAP01",
                                                          b"Unchanged: MAP01 swapped with itself"), 0),
            (["map01", "map33"], BANNER + lines(b'Error: Invalid DOOM / DOOM 2 level "MAP33"'), 1),
            (["mapinfo", "map01"], BANNER + lines(b'Error: Invalid DOOM / DOOM 2 level "MAPINFO"'), 1),
            (["map01"], BANNER + USAGE, 1),
            ([], BANNER + USAGE, 1),
        ]
        for args, output, status in cases:
            with self.subTest(args=args):
                self.assertEqual(self.swap(*args), (output, status, self.DATA))

    def test_info_lumps_that_name_a_slot_are_told(self):
        # As after a rename: the lumps are left as they are, and standard
        # error says which still give the slots their settings.
        cases = [
            (b'MAP MAP01 { levelname = "Start" }', [b"UMAPINFO still names MAP01"]),
            (b'map map02 { next = "MAP01" }', [b"UMAPINFO still names MAP01 and MAP02"]),
            (b'MAP MAP07 { levelname = "Other" }', []),
        ]
        for text, notes in cases:
            with self.subTest(text=text):
                data = wadgen.wad_bytes([(b"UMAPINFO", text)] + wadgen.level_lumps(b"MAP01") + wadgen.level_lumps(b"MAP02"))
                path = self.folder.write("u.wad", data)
                out, err, status = run_full(["--swap", "u.wad", "map01", "map02"], cwd=self.folder.path)
                self.assertEqual((out.split(b"\r\n")[-2:], status), ([b"Swapped to MAP02 MAP01", b""], 0))
                tail = b" (its title, music and next level go with the slot, not the level)"
                self.assertEqual(err, b"".join(b"orvant: " + note + tail + ERROR_LINE_END for note in notes))
                self.assertEqual(path.read_bytes()[:12 + len(text)], data[:12 + len(text)], "the lump as it was")

    def test_markers_too_close_to_swap(self):
        # E1M1 given MAP01's five bytes would overwrite the zero byte of the
        # MAP01 marker right behind it: nothing is written, whichever of the
        # two levels is named first (the one whose write reaches into the
        # other's marker, or the one whose marker it reaches into).
        data = b"PWAD" + b"\0E1M1\0MAP01" + bytes(8)
        for levels in (["e1m1", "map01"], ["map01", "e1m1"]):
            with self.subTest(levels=levels):
                path = self.folder.write("close.wad", data)
                out, err, status = run_full(["--swap", "close.wad", *levels], stdin=b"y", cwd=self.folder.path)
                self.assertTrue(out.endswith(b"? [Y/N]\r\n" + lines(b'Error: Cannot find PWAD "CLOSE.WAD"')), out)
                self.assertEqual((err, status),
                                 (b'orvant: the two level markers in "close.wad" overlap' + ERROR_LINE_END, 1))
                self.assertEqual(path.read_bytes(), data)

    def test_missing_file(self):
        out, err, status = run_full(["--swap", "missing.wad", "map01", "map02"], cwd=self.folder.path)
        self.assertEqual((out, status), (BANNER + lines(b'Error: Cannot find PWAD "MISSING.WAD"'), 1))
        self.assertTrue(is_one_cause(err), err)


if __name__ == "__main__":
    unittest.main()
