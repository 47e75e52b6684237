"""orvant end to end with standard output and input redirected: byte-exact
output, exit status, and the PWAD compared byte for byte afterwards."""
import os
import shutil
import stat
import subprocess
import threading
import unittest

import shlex

from orvant_run import (BANNER, COMMAND, DROPPED_USER_ENV, ERROR_LINE_END, HELP_POINTER, ON_WINDOWS, OPTION_FORMS,
                        SAMPLE, SAMPLE_MARKER, FolderTest, gl_left_alone, is_one_cause, lines, question, run, run_full,
                        wadgen)

USAGE = lines(b"Usage: ORVANT name.wad oldmap newmap (eg. E1M4, MAP05 etc.)",
              b"     : (not entering an oldmap & newmap displays current maps in WAD)")
SCANNING = lines(b"Scanning")
VERSION = os.environ.get("ORVANT_VERSION", "").encode()
UNDER_WINE = os.path.basename(COMMAND[0]) == "wine"


def trap(name):
    return lines(b'Error: Cannot find PWAD "' + name + b'"')


class PipeTest(FolderTest):
    def run_in_folder(self, *args, stdin=b""):
        before = self.folder.listing()
        out, status = run(list(args), stdin=stdin, cwd=self.folder.path)
        self.assertEqual(self.folder.listing(), before, "no file appears or goes")
        return out, status

    def assert_changed_only(self, path, before, offset, new_bytes):
        after = path.read_bytes()
        expected = before[:offset] + new_bytes + before[offset + len(new_bytes):]
        self.assertEqual(after, expected)


class UsageAndFailures(PipeTest):
    def test_usage_for_an_empty_command_line(self):
        for args in ([], ["   "], ["", ""]):
            self.assertEqual(self.run_in_folder(*args), (BANNER + USAGE, 0), args)

    def test_help_and_version_only_as_the_whole_command_line(self):
        help_text = BANNER + USAGE + OPTION_FORMS + lines(HELP_POINTER)
        self.folder.write("--help", SAMPLE)
        cases = [
            (["--help"], (help_text, 0)),
            (["-h"], (help_text, 0)),
            (["--version"], (lines(b"orvant " + VERSION), 0)),
            (["--help", "e1m1"], (BANNER + lines(b'Error: Invalid DOOM / DOOM 2 level ""'), 1)),
            (["--version", "x"], (BANNER + trap(b"--VERSION"), 1)),
            (["./--help"], (BANNER + SCANNING + lines(b"", b'PWAD "./--HELP" contains level(s):',
                                                     b"E1M3", b"E1M1", b"E1M2"), 0)),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_in_folder(*args), expected)

    def test_failures_end_with_one_error_line(self):
        self.folder.write("iwad.wad", b"IWAD" + bytes(20))
        self.folder.write("short.wad", b"PWA")
        os.mkdir(self.folder.path / "dir.wad")
        os.mkfifo(self.folder.path / "fifo.wad")
        cases = [
            (["missing.wad"], trap(b"MISSING.WAD")),
            (["missing.wad", "e9m9", "x"], trap(b"MISSING.WAD")),
            (["\tmissing.wad"], trap(b"\tMISSING.WAD")),
            (["dir.wad"], trap(b"DIR.WAD")),
            (["fifo.wad"], trap(b"FIFO.WAD")),
            (["nul"], trap(b"NUL")),
            (["com1"], trap(b"COM1")),
            (["iwad.wad", "e9m9", "x"], lines(b'Error: File "IWAD.WAD" is not a PWAD')),
            (["short.wad"], lines(b'Error: File "SHORT.WAD" is not a PWAD')),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_in_folder(*args), (BANNER + expected, 1))
        self.assertFalse((self.folder.path / "missing.wad").exists())

    def test_invalid_level_names(self):
        path = self.folder.write("x.wad", SAMPLE)
        cases = [
            (["x.wad", "e5m1", "map99"], b'"E5M1"'),
            (["x.wad", "e1m1"], b'""'),
            (["x.wad", "e1m1", "", "map01"], b'""'),
            (["x.wad", "e1m1", "  "], b'""'),
            (["x.wad", "map01", "map33"], b'"MAP33"'),
        ]
        for args, word in cases:
            with self.subTest(args=args):
                expected = BANNER + lines(b"Error: Invalid DOOM / DOOM 2 level " + word)
                self.assertEqual(self.run_in_folder(*args), (expected, 1))
        self.assertEqual(path.read_bytes(), SAMPLE)


class CauseOnStandardError(PipeTest):
    """The trap's line stays the same for every cause; standard error gets one
    line naming it, in the system's own words (here checked exactly for
    POSIX; wine's words are its own)."""

    def assert_cause(self, err, what, posix_words):
        self.assertTrue(is_one_cause(err), err)
        self.assertTrue(err.startswith(b"orvant: " + what), err)
        if not UNDER_WINE:
            self.assertEqual(err, b"orvant: " + what + posix_words + ERROR_LINE_END)

    def test_failures_to_open(self):
        os.mkdir(self.folder.path / "dir.wad")
        os.mkfifo(self.folder.path / "fifo.wad")
        cases = [
            (["missing.wad"], b'"MISSING.WAD"', b'cannot open "missing.wad"', b": No such file or directory"),
            (["nowhere/x.wad", "e1m1", "e1m2"], b'"NOWHERE/X.WAD"', b'cannot open "nowhere/x.wad"',
             b": No such file or directory"),
            (["dir.wad"], b'"DIR.WAD"', b'cannot open "dir.wad"', b": Is a directory"),
            (["fifo.wad"], b'"FIFO.WAD"', b'cannot open "fifo.wad"', b": not a regular file"),
            # A control byte of the name reaches standard output as typed,
            # but never the terminal that standard error may be.
            (["\x1b[2Jx.wad"], b'"\x1b[2JX.WAD"', b'cannot open "?[2Jx.wad"', b": No such file or directory"),
            # A first word like an option that names no file was meant as one.
            (["--bogus", "e1m1", "e1m2"], b'"--BOGUS"', b"no option --bogus; orvant --help lists them", b""),
        ]
        if not UNDER_WINE:  # Windows finds either; POSIX cannot tell which was meant
            self.folder.write("mixed.wad", SAMPLE)
            self.folder.write("MIXED.wad", SAMPLE)
            cases.append((["mIxEd.wad"], b'"MIXED.WAD"', b'cannot open "mIxEd.wad"',
                          b": no file has that name, and 2 have it but for letter case"))
        for args, word, what, posix_words in cases:
            with self.subTest(args=args):
                out, err, status = run_full(args, cwd=self.folder.path)
                self.assertEqual((out, status), (BANNER + lines(b"Error: Cannot find PWAD " + word), 1))
                self.assert_cause(err, what, posix_words)
        if UNDER_WINE:  # Windows refuses a folder as access denied: told as a folder
            out, err, status = run_full(["dir.wad"], cwd=self.folder.path)
            self.assertEqual(err, b'orvant: cannot open "dir.wad": it is a folder, not a file' + ERROR_LINE_END)

    def test_no_cause_where_the_output_says_it(self):
        self.folder.write("x.wad", SAMPLE)
        for args, stdin in ((["x.wad"], b""), (["x.wad", "map07", "map01"], b""),
                            (["x.wad", "e1m1", "map01"], b"n"), (["x.wad", "e9m9", "x"], b"")):
            with self.subTest(args=args):
                self.assertEqual(run_full(args, stdin, cwd=self.folder.path)[1], b"")


class Listing(PipeTest):
    def test_lists_levels_in_file_order(self):
        self.folder.write("sample.wad", SAMPLE)
        heading = b'PWAD "SAMPLE.WAD" contains level(s):'
        expected = BANNER + SCANNING + lines(b"", heading, b"E1M3", b"E1M1", b"E1M2")
        self.assertEqual(self.run_in_folder("sample.wad"), (expected, 0))
        self.assertEqual(self.run_in_folder("SAMPLE.WAD"), (expected, 0), "letter case ignored")
        self.assertEqual(self.run_in_folder("sample.wad", "", "e1m1"),
                         (expected, 0), "an empty oldmap is a listing")

    def test_pwad_without_levels(self):
        for data in (b"PWAD", b"PWAD" + bytes(100)):
            self.folder.write("empty.wad", data)
            expected = BANNER + SCANNING + lines(b"", b'PWAD "EMPTY.WAD" does not contain an  level')
            self.assertEqual(self.run_in_folder("empty.wad"), (expected, 0), len(data))

    def test_more_than_ten_levels_are_all_listed(self):
        names = [b"MAP%02d" % n for n in range(1, 15)]
        self.folder.write("many.wad", wadgen.level_wad(names))
        out, status = self.run_in_folder("many.wad")
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith(lines(*names)))

    def test_large_file_in_every_state_of_the_cache(self):
        # Past the size where the scan probes how the file is cached: written
        # fresh, copied with cp (small pages in the cache), and dropped from
        # the cache; markers at the ends and across block edges.
        names = [(16, b"E1M1"), ((8 << 20) - 3, b"MAP02"), ((32 << 20) + 262141, b"E2M3"),
                 ((64 << 20) - 1, b"MAP04"), ((72 << 20) - 7, b"E4M5")]
        data = bytearray(72 << 20)
        data[:4] = b"PWAD"
        for offset, name in names:
            data[offset:offset + len(name) + 1] = b"\0" + name
        self.folder.write("fresh.wad", bytes(data))
        shutil.copy(self.folder.path / "fresh.wad", self.folder.path / "copied.wad")
        self.folder.write("dropped.wad", bytes(data))
        fd = os.open(self.folder.path / "dropped.wad", os.O_RDONLY)
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
        for name in ("fresh.wad", "copied.wad", "dropped.wad"):
            heading = b'PWAD "' + name.upper().encode() + b'" contains level(s):'
            expected = BANNER + SCANNING + lines(b"", heading, *(n for _, n in names))
            self.assertEqual(self.run_in_folder(name), (expected, 0), name)


class ArgumentWords(PipeTest):
    """Each argument is one word in its slot: blanks inside it stay, blanks at
    its ends go from the words shown (the file is opened by its argument as
    it came), and empty arguments count only after the first word."""

    def test_a_path_with_blanks_is_one_word(self):
        os.mkdir(self.folder.path / "My Wads")
        path = self.folder.write("My Wads/Two Words.wad", SAMPLE)
        self.folder.write("x.wad e1m1", SAMPLE)
        heading = lambda name: lines(b"", b'PWAD "' + name + b'" contains level(s):', b"E1M3", b"E1M1", b"E1M2")
        listed = BANNER + SCANNING + heading(b"MY WADS/TWO WORDS.WAD")
        cases = [
            (["My Wads/Two Words.wad"], (listed, 0)),
            (["My Wads/Two Words.wad", "", "e1m1"], (listed, 0)),
            (["  My Wads/Two Words.wad ", "", "e1m1"], (BANNER + trap(b"MY WADS/TWO WORDS.WAD"), 1)),
            (["", "   ", "My Wads/Two Words.wad"], (listed, 0)),
            (["x.wad e1m1"], (BANNER + SCANNING + heading(b"X.WAD E1M1"), 0)),
            (["My Wads/Two  Words.wad"], (BANNER + trap(b"MY WADS/TWO  WORDS.WAD"), 1)),
            (["My", "Wads/Two", "Words.wad"], (BANNER + trap(b"MY"), 1)),
            (["My Wads/Two Words.wad\re1m1", "map01"], (listed, 0)),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_in_folder(*args), expected)
        self.assertEqual(path.read_bytes(), SAMPLE)
        out, status = self.run_in_folder("My Wads/Two Words.wad", " e1m1 ", "e2m7 ")
        self.assertEqual((out, status), (BANNER + SCANNING + lines(b"", b"Original levelE1M1",
                                                                   b"Changed to E2M7"), 0))
        self.assert_changed_only(path, SAMPLE, SAMPLE.index(b"E1M1\0\0\0\0"), b"E2M7")

    def test_the_argument_is_the_files_name(self):
        """ x.wad beside x.wad: the file the argument names is renamed, shown
        as the trimmed word; the other is left alone."""
        blank = self.folder.write(" x.wad", SAMPLE)
        plain = self.folder.write("x.wad", SAMPLE)
        out, status = self.run_in_folder(" x.wad", "e1m1", "e1m4")
        self.assertEqual((out, status), (BANNER + SCANNING + lines(b"", b"Original levelE1M1",
                                                                   b"Changed to E1M4"), 0))
        self.assert_changed_only(blank, SAMPLE, SAMPLE_MARKER, b"E1M4")
        self.assertEqual(plain.read_bytes(), SAMPLE)
        out, status = self.run_in_folder("  x.wad")
        self.assertEqual((out, status), (BANNER + trap(b"X.WAD"), 1))
        if not ON_WINDOWS:  # Windows drops a name's trailing blanks itself
            out, status = self.run_in_folder("x.wad ")
            self.assertEqual((out, status), (BANNER + trap(b"X.WAD"), 1))


class Rename(PipeTest):
    def setUp(self):
        super().setUp()
        self.path = self.folder.write("x.wad", SAMPLE)

    def test_within_one_game(self):
        out, status = self.run_in_folder("x.wad", "e1m1", "e2m7")
        self.assertEqual(out, BANNER + SCANNING + lines(b"", b"Original levelE1M1", b"Changed to E2M7"))
        self.assertEqual(status, 0)
        self.assert_changed_only(self.path, SAMPLE, SAMPLE_MARKER, b"E2M7")

    @unittest.skipIf(len(COMMAND) > 1, "a Windows folder cannot hold both x.wad and X.WAD")
    def test_the_file_is_the_one_named_as_typed(self):
        # The messages show X.WAD, but the file is looked up by the name as
        # typed: of x.wad and X.WAD side by side, only x.wad is changed.
        upper = self.folder.write("X.WAD", SAMPLE)
        out, status = self.run_in_folder("x.wad", "e1m1", "e1m4")
        self.assertEqual((out, status), (BANNER + SCANNING + lines(b"", b"Original levelE1M1",
                                                                   b"Changed to E1M4"), 0))
        self.assert_changed_only(self.path, SAMPLE, SAMPLE_MARKER, b"E1M4")
        self.assertEqual(upper.read_bytes(), SAMPLE)

    def test_across_games_answered_yes(self):
        out, status = self.run_in_folder("x.wad", "e1m1", "map01", stdin=b"y")
        self.assertEqual(out, question() + lines(b"Changed to MAP01"))
        self.assertEqual(status, 0)
        self.assert_changed_only(self.path, SAMPLE, SAMPLE_MARKER, b"MAP01")

    def test_gl_marker_found_past_lumps_named_like_levels(self):
        # MAPINFO and the like begin as a level's name but are no level: the
        # search for the GL marker passes them; a real level's marker ends it.
        cases = [
            ([b"MAPINFO", b"MAPNAME", b"MAPDATA"], b"GL_E2M7\0"),
            ([b"E1M2"], b"GL_E1M1\0"),
            ([b"MAP02"], b"GL_E1M1\0"),
        ]
        for between, gl_after in cases:
            with self.subTest(between=between):
                lumps = wadgen.level_lumps(b"E1M1") + [(name, b"x" * 8) for name in between]
                lumps += [(b"GL_E1M1", b""), (b"GL_VERT", b"y" * 8)]
                wad = wadgen.wad_bytes(lumps)
                path = self.folder.write("g.wad", wad)
                out, status = self.run_in_folder("g.wad", "e1m1", "e2m7")
                self.assertEqual((out, status), (BANNER + SCANNING + lines(b"", b"Original levelE1M1",
                                                                           b"Changed to E2M7"), 0))
                marker, gl = wad.index(b"E1M1\0\0\0\0"), wad.index(b"GL_E1M1\0")
                self.assertEqual(path.read_bytes(),
                                 wad[:marker] + b"E2M7" + wad[marker + 4:gl] + gl_after + wad[gl + 8:])

    def test_shorter_name_over_a_map_marker_ends_with_a_zero(self):
        wad = wadgen.level_wad([b"MAP07"])
        path = self.folder.write("d2.wad", wad)
        out, status = self.run_in_folder("d2.wad", "map07", "e1m1", stdin=b"Y")
        self.assertIn(b'"D2.WAD" is a DOOM 2 PWAD,', out)
        self.assertEqual(status, 0)
        self.assert_changed_only(path, wad, wad.index(b"MAP07\0"), b"E1M1\0")

    def test_other_answers_change_nothing(self):
        for answer in (b"n", b"N", b"\r", b"\x1b", b""):
            with self.subTest(answer=answer):
                out, status = self.run_in_folder("x.wad", "e1m1", "map01", stdin=answer)
                self.assertTrue(out.endswith(b"? [Y/N]\r\n"))
                self.assertEqual(status, 1)
                self.assertEqual(self.path.read_bytes(), SAMPLE)

    def test_answer_takes_one_byte_of_the_input(self):
        script = f"{shlex.join(COMMAND)} x.wad e1m1 map01 >/dev/null; cat"
        done = subprocess.run(["sh", "-c", script], input=b"yrest of the input", cwd=self.folder.path,
                              stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(done.stdout, b"rest of the input")

    def test_marker_above_four_gib(self):
        size = 5 << 30
        marker_at = size - 64
        path = self.folder.path / "big.wad"
        with open(path, "wb") as f:  # sparse: only its first and last bytes take room
            f.write(b"PWAD")
            f.seek(marker_at)
            f.write(b"\0E1M1" + bytes(59))
        out, err, status = run_full(["big.wad", "e1m1", "e4m9"], cwd=self.folder.path)
        self.assertEqual(out, BANNER + SCANNING + lines(b"", b"Original levelE1M1", b"Changed to E4M9"))
        self.assertEqual((err, status), (gl_left_alone(b"big.wad", b"E1M1"), 0))
        with open(path, "rb") as f:
            f.seek(marker_at)
            self.assertEqual(f.read(6), b"\0E4M9\0")
        self.assertEqual(path.stat().st_size, size)

    def test_missing_level(self):
        out, status = self.run_in_folder("x.wad", "map07", "map01")
        self.assertEqual(out, BANNER + SCANNING + lines(b"", b'PWAD "X.WAD" does not contain an MAP07 level'))
        self.assertEqual(status, 1)
        self.assertEqual(self.path.read_bytes(), SAMPLE)

    def test_read_only_pwad(self):
        os.chmod(self.folder.path, 0o755)
        os.chmod(self.path, 0o444)
        prefix = ()
        command = COMMAND
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("setpriv is needed to drop root")
            prefix = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *DROPPED_USER_ENV)
            # The build may lie where the user 65534 may not enter (a clone
            # in root's home): that user runs a copy from the open folder.
            copy = self.folder.path / "bin" / os.path.basename(COMMAND[-1])
            copy.parent.mkdir()
            shutil.copy(COMMAND[-1], copy)
            command = [*COMMAND[:-1], str(copy)]
        listing, status = run(["x.wad"], cwd=self.folder.path, prefix=prefix, command=command)
        self.assertEqual(status, 0)
        self.assertTrue(listing.endswith(lines(b"E1M3", b"E1M1", b"E1M2")))
        out, err, status = run_full(["x.wad", "e1m1", "map01"], stdin=b"y", cwd=self.folder.path, prefix=prefix,
                                    command=command)
        self.assertTrue(out.endswith(b"? [Y/N]\r\n" + trap(b"X.WAD")), out)
        self.assertEqual(status, 1)
        self.assertTrue(is_one_cause(err) and err.startswith(b'orvant: cannot write "x.wad": '), err)
        if not UNDER_WINE:
            self.assertEqual(err, b'orvant: cannot write "x.wad": Permission denied\n')
        self.assertEqual(self.path.read_bytes(), SAMPLE)
        self.assertEqual(stat.S_IMODE(self.path.stat().st_mode), 0o444)


def note(text):
    """One line on standard error."""
    return b"orvant: " + text + ERROR_LINE_END


def two_levels(name, newmap):
    return note(b'"' + name + b'" now holds two ' + newmap + b" levels; games play the one nearest the end of the file")


class TakenSlot(PipeTest):
    """A rename onto a slot that another level holds, from a script: asked
    only what a change across games asks, done, and told on standard error."""

    MAPS = wadgen.level_wad([b"MAP01", b"MAP02", b"MAP03", b"MAP04"])
    MIXED = wadgen.level_wad([b"E1M1", b"MAP01"])

    def rename(self, wad, *args, stdin=b""):
        path = self.folder.write("t.wad", wad)
        out, err, status = run_full(["t.wad", *args], stdin=stdin, cwd=self.folder.path)
        return out, err, status, path.read_bytes()

    def test_within_one_game_is_done_and_told(self):
        out, err, status, after = self.rename(self.MAPS, "map01", "map02")
        self.assertEqual(out, BANNER + SCANNING + lines(b"", b"Original levelMAP01", b"Changed to MAP02"))
        self.assertEqual(err, two_levels(b"t.wad", b"MAP02"), "the file named as typed")
        self.assertEqual(status, 0)
        marker = self.MAPS.index(b"MAP01\0")
        self.assertEqual(after, self.MAPS[:marker] + b"MAP02" + self.MAPS[marker + 5:])

    def test_across_games_asks_what_it_asked_before(self):
        out, err, status, after = self.rename(self.MIXED, "e1m1", "map01", stdin=b"y")
        self.assertEqual(out, question(b"T.WAD") + lines(b"Changed to MAP01"))
        self.assertEqual(err, two_levels(b"t.wad", b"MAP01"))
        self.assertEqual(status, 0)
        out, err, status, after = self.rename(self.MIXED, "e1m1", "map01", stdin=b"n")
        self.assertEqual((out, err, status, after), (question(b"T.WAD"), b"", 1, self.MIXED), "a No, and nothing told")

    def test_nothing_told_without_a_second_level(self):
        for args in (("map02", "map02"), ("map01", "map05")):
            with self.subTest(args=args):
                out, err, status, _ = self.rename(self.MAPS, *args)
                self.assertEqual((err, status), (b"", 0))
                self.assertTrue(out.endswith(lines(b"Changed to " + args[1].upper().encode())))

    def test_found_in_the_bytes_where_the_directory_is_damaged(self):
        # One entry too many: the directory is not sound, and the bytes tell,
        # on either side of the marker renamed.
        count = int.from_bytes(self.MAPS[4:8], "little")
        damaged = self.MAPS[:4] + (count + 1).to_bytes(4, "little") + self.MAPS[8:]
        for args, newmap in ((("map01", "map04"), b"MAP04"), (("map04", "map01"), b"MAP01")):
            with self.subTest(args=args):
                out, err, status, after = self.rename(damaged, *args)
                self.assertEqual((err, status),
                                 (gl_left_alone(b"t.wad", args[0].upper().encode()) + two_levels(b"t.wad", newmap), 0))
                self.assertEqual(after.count(b"\0" + newmap + b"\0"), 2)

    def test_two_renames_swap_two_levels(self):
        # Each rename takes the marker nearest the end of the file: the
        # second does not undo the first, it completes a swap.
        path = self.folder.write("t.wad", self.MAPS)
        out, err, status = run_full(["t.wad", "map01", "map02"], cwd=self.folder.path)
        self.assertEqual((err, status), (two_levels(b"t.wad", b"MAP02"), 0))
        out, err, status = run_full(["t.wad", "map02", "map01"], cwd=self.folder.path)
        self.assertEqual((err, status), (b"", 0))
        first, second = self.MAPS.index(b"MAP01\0"), self.MAPS.index(b"MAP02\0")
        self.assertEqual(path.read_bytes(), self.MAPS[:first] + b"MAP02" + self.MAPS[first + 5:second] + b"MAP01"
                         + self.MAPS[second + 5:])


class InfoLumpNotes(PipeTest):
    """After a rename, each UMAPINFO, MAPINFO, ZMAPINFO or EMAPINFO lump that
    names either slot is told on standard error; none is changed."""

    UMAPINFO = b'MAP MAP01\n{\n  levelname = "Hangar"\n  music = "D_RUNNIN"\n  next = "MAP02"\n}\n'

    def test_lumps_that_name_either_slot(self):
        def told(lump, slot):
            return note(lump + b" still names " + slot
                        + b" (its title, music and next level go with the slot, not the level)")
        large = b"// " + b"x" * ((20 << 20) - 40) + b"\nMAP MAP01 { }\n"
        wad = lambda *info: wadgen.wad_bytes(wadgen.level_lumps(b"MAP01") + list(info))  # noqa: E731
        damaged = wad((b"UMAPINFO", self.UMAPINFO))
        damaged = damaged[:4] + (int.from_bytes(damaged[4:8], "little") + 1).to_bytes(4, "little") + damaged[8:]
        cases = [
            ("the old slot", wad((b"UMAPINFO", self.UMAPINFO)), told(b"UMAPINFO", b"MAP01")),
            ("the new slot", wad((b"UMAPINFO", b"MAP MAP05 { next = \"MAP06\" }")), told(b"UMAPINFO", b"MAP05")),
            ("neither", wad((b"UMAPINFO", b"MAP MAP03 { next = \"MAP04\" }")), b""),
            ("in lower case", wad((b"MAPINFO", b'map map01 "Hangar"\n')), told(b"MAPINFO", b"MAP01")),
            ("a line a lump", wad((b"ZMAPINFO", b"map MAP01 lookup HUSTR_1\n"), (b"EMAPINFO", b"[MAP05]\n")),
             told(b"ZMAPINFO", b"MAP01") + told(b"EMAPINFO", b"MAP05")),
            ("a lump of 20 MiB", wad((b"UMAPINFO", large)), told(b"UMAPINFO", b"MAP01")),
            ("a damaged directory", damaged, gl_left_alone(b"u.wad", b"MAP01")),
        ]
        for what, data, expected in cases:
            with self.subTest(what):
                path = self.folder.write("u.wad", data)
                out, err, status = run_full(["u.wad", "map01", "map05"], cwd=self.folder.path)
                self.assertEqual((err, status), (expected, 0))
                self.assertTrue(out.endswith(lines(b"Changed to MAP05")), out)
                self.assert_changed_only(path, data, data.index(b"MAP01\0"), b"MAP05")


class OutputThatFails(PipeTest):
    """Standard output that takes nothing, a full device or a pipe whose reader
    has gone: the run says why on standard error and ends with status 1, and
    nothing reaches the PWAD unless every line before the write went out."""

    CAUSE = b"orvant: cannot write standard output: "
    RUNS = [
        # args, input
        (["x.wad"], b""),
        (["--help"], b""),
        (["--version"], b""),
        (["x.wad", "e1m1", "e1m2"], b""),
        (["x.wad", "e1m1", "map01"], b"y"),
        (["--swap", "x.wad", "e1m1", "e1m2"], b""),
    ]

    def run_into(self, sink, args, stdin, input_file=None):
        """Runs with output into sink; input from stdin, or from the open file
        input_file."""
        if sink == "full":
            out = os.open("/dev/full", os.O_WRONLY)
        else:
            reader, out = os.pipe()
            os.close(reader)
        inputs = {"input": stdin} if input_file is None else {"stdin": input_file}
        try:
            done = subprocess.run([*COMMAND, *args], cwd=self.folder.path, stdout=out, stderr=subprocess.PIPE,
                                  timeout=60, **inputs)
        finally:
            os.close(out)
        return done.stderr, done.returncode

    def test_output_that_fails_ends_with_status_1(self):
        for sink in ("full", "closed"):
            if sink == "full" and not os.path.exists("/dev/full"):
                continue
            for args, stdin in self.RUNS:
                with self.subTest(sink=sink, args=args):
                    path = self.folder.write("x.wad", SAMPLE)
                    err, status = self.run_into(sink, args, stdin)
                    self.assertEqual(status, 1)
                    self.assertTrue(err.startswith(self.CAUSE) and err.count(b"\n") == 1, err)
                    self.assertEqual(path.read_bytes(), SAMPLE, "no line went out, so nothing is written")

    def test_question_unseen_takes_no_byte_of_the_input(self):
        # As in sh -c 'orvant x.wad e1m1 map01 > /dev/full; cat' < answers:
        # what follows the tool reads the whole of the input.
        path = self.folder.write("x.wad", SAMPLE)
        answers = self.folder.write("answers", b"yes\n")
        for sink in ("full", "closed"):
            if sink == "full" and not os.path.exists("/dev/full"):
                continue
            with self.subTest(sink=sink), open(answers, "rb", buffering=0) as keys:
                err, status = self.run_into(sink, ["x.wad", "e1m1", "map01"], b"", input_file=keys)
                self.assertEqual(status, 1)
                self.assertTrue(err.startswith(self.CAUSE) and err.count(b"\n") == 1, err)
                self.assertEqual(keys.read(), b"yes\n", "the input left as it was for the next reader")
                self.assertEqual(path.read_bytes(), SAMPLE)

    def test_only_the_last_line_lost_keeps_the_new_name(self):
        path = self.folder.write("x.wad", SAMPLE)
        proc = subprocess.Popen([*COMMAND, "x.wad", "e1m1", "map01"], cwd=self.folder.path,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.kill)
        got = b""
        while not got.endswith(b"? [Y/N]\r\n"):
            chunk = os.read(proc.stdout.fileno(), 4096)
            self.assertTrue(chunk, got)
            got += chunk
        proc.stdout.close()  # the reader goes before "Changed to"
        _, err = proc.communicate(b"y", timeout=60)
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(err.startswith(self.CAUSE), err)
        self.assert_changed_only(path, SAMPLE, SAMPLE.index(b"E1M1\0\0\0\0"), b"MAP01")


if __name__ == "__main__":
    unittest.main()
