"""orvant end to end on PWADs that real tools leave, where what the game
reads is the directory: a stale copy of an old directory after the live one,
marker bytes inside a lump with the directory first, the stop bytes in a
directory entry. Each layout a row: the command, standard output, standard
error and the status, and the PWAD compared byte for byte afterwards."""
import os
import shutil
import struct
import unittest

from orvant_run import (BANNER, COMMAND, DROPPED_USER_ENV, ERROR_LINE_END, FolderTest, gl_left_alone, lines,
                        question, run_full, wadgen)

SCANNING = lines(b"Scanning")
UNDER_WINE = os.path.basename(COMMAND[0]) == "wine"


def directory_entries(lumps, first_offset):
    """The directory entries of lumps laid out one after another from
    first_offset: (entries' bytes, the lumps' data)."""
    entries, body = b"", b""
    for name, data in lumps:
        entries += struct.pack("<ii8s", first_offset + len(body), len(data), name)
        body += data
    return entries, body


def directory_first(lumps):
    """A PWAD whose directory stands right after the header, the lumps after
    it, as the format allows."""
    entries, body = directory_entries(lumps, 12 + 16 * len(lumps))
    return b"PWAD" + struct.pack("<ii", len(lumps), 12) + entries + body


def stale_tail(live, old):
    """A PWAD of the live lumps, then the whole directory of an older file
    of the old lumps, as a tool leaves it that wrote a shorter file over a
    longer one without cutting it."""
    return wadgen.wad_bytes(live) + directory_entries(old, 12)[0]


def lump_at(lumps, offset):
    """lumps with a padding lump before the last one, so that the last one's
    data starts at offset in a PWAD written by wadgen.wad_bytes."""
    before = 12 + sum(len(data) for _, data in lumps[:-1])
    return lumps[:-1] + [(b"PADDING", b"p" * (offset - before)), lumps[-1]]


def listing(name, *levels):
    return BANNER + SCANNING + lines(b"", b'PWAD "' + name + b'" contains level(s):', *levels)


def missing(name, level):
    return BANNER + SCANNING + lines(b"", b'PWAD "' + name + b'" does not contain an ' + level + b" level")


def renamed(old, new):
    return BANNER + SCANNING + lines(b"", b"Original level" + old, b"Changed to " + new)


def entry_renamed(data, old, new):
    """data with the directory entry's name old (zero-padded), the last one
    of that name, renamed new."""
    at = data.rindex(struct.pack("8s", old))
    return data[:at] + struct.pack("8s", new) + data[at + 8:]


def outside(file, count, at_least=False):
    counted = (b"at least " if at_least else b"") + str(count).encode()
    return (b'orvant: "' + file + b'" holds ' + counted + b" names like level markers outside its directory"
            b" (a stale copy?); they are no levels and were left alone" + ERROR_LINE_END)


TWO = wadgen.level_lumps(b"MAP01", 1) + wadgen.level_lumps(b"MAP02", 2)
THREE = TWO + wadgen.level_lumps(b"MAP03", 3)
STALE = stale_tail(TWO, THREE)
# A compiled script's string table holds zero-ended strings, a level's name
# among them, nearer the end than the marker's entry.
SCRIPT = (b"BEHAVIOR", b"ACS\0" + b"\0MAP01\0Hangar\0")
IN_LUMP = directory_first(wadgen.level_lumps(b"MAP01", 1) + [SCRIPT] + wadgen.level_lumps(b"MAP02", 2))
# A lump of 3,327 bytes after the levels: its size is FF 0C 00 00.
MUSIC_SIZE = wadgen.wad_bytes(TWO + [(b"D_RUNNIN", b"m" * 3327)])
# A lump that starts at offset 3,327: its entry's offset is FF 0C 00 00.
MUSIC_AT = wadgen.wad_bytes(lump_at(TWO + [(b"D_RUNNIN", b"m" * 40)], 3327))
# A directory cut short (its last 100 bytes lost): MAP01's GL marker stands
# whole between its marker and MAP02's, MAP02's is gone.
CUT = wadgen.wad_bytes(wadgen.gl_level_lumps(b"MAP01", 1) + wadgen.gl_level_lumps(b"MAP02", 2))[:-100]
# MAPINFO's entry still shows as MAPIN, as the bytes have it.
WITH_INFO = wadgen.wad_bytes(TWO + [(b"MAPINFO", b"map map01 \"x\"")])


class DirectoryLayouts(FolderTest):
    def test_each_layout(self):
        assert b"\xff\x0c\0\0" in MUSIC_SIZE and b"\xff\x0c\0\0" in MUSIC_AT
        cases = [
            # what, the PWAD, the arguments, stdout, stderr, status, the PWAD after
            ("a stale tail, listed", STALE, [], listing(b"S.WAD", b"MAP01", b"MAP02"), outside(b"s.wad", 3), 0, STALE),
            ("a stale tail, --list", STALE, ["--list"], b"MAP01\nMAP02\n", b"", 0, STALE),
            ("a stale tail, renamed", STALE, ["map01", "map07"], renamed(b"MAP01", b"MAP07"),
             outside(b"s.wad", 3, True), 0, entry_renamed(STALE[:len(STALE) - 16 * 18], b"MAP01", b"MAP07")
             + STALE[len(STALE) - 16 * 18:]),
            ("a stale tail, its level alone", STALE, ["map03", "map07"], missing(b"S.WAD", b"MAP03"),
             outside(b"s.wad", 3), 1, STALE),
            ("a lump's bytes with the directory first", IN_LUMP, [], listing(b"S.WAD", b"MAP01", b"MAP02"),
             outside(b"s.wad", 1).replace(b"names like level markers", b"name like a level marker")
             .replace(b"they are no levels and were", b"it is no level and was"), 0, IN_LUMP),
            ("a lump's bytes with the directory first, renamed", IN_LUMP, ["map01", "map09"],
             renamed(b"MAP01", b"MAP09"), outside(b"s.wad", 1, True)
             .replace(b"names like level markers", b"name like a level marker")
             .replace(b"they are no levels and were", b"it is no level and was"), 0,
             entry_renamed(IN_LUMP, b"MAP01", b"MAP09")),
            ("a lump of 3,327 bytes", MUSIC_SIZE, [], listing(b"S.WAD", b"MAP01", b"MAP02"), b"", 0, MUSIC_SIZE),
            ("a lump of 3,327 bytes, --list", MUSIC_SIZE, ["--list"], b"MAP01\nMAP02\n", b"", 0, MUSIC_SIZE),
            ("a lump of 3,327 bytes, renamed", MUSIC_SIZE, ["map01", "map05"], renamed(b"MAP01", b"MAP05"), b"", 0,
             entry_renamed(MUSIC_SIZE, b"MAP01", b"MAP05")),
            ("a lump at 3,327", MUSIC_AT, [], listing(b"S.WAD", b"MAP01", b"MAP02"), b"", 0, MUSIC_AT),
            ("a lump at 3,327, renamed", MUSIC_AT, ["map02", "map05"], renamed(b"MAP02", b"MAP05"), b"", 0,
             entry_renamed(MUSIC_AT, b"MAP02", b"MAP05")),
            ("a directory cut short, renamed with its GL marker", CUT, ["map01", "map05"],
             renamed(b"MAP01", b"MAP05"), b"", 0,
             entry_renamed(entry_renamed(CUT, b"MAP01", b"MAP05"), b"GL_MAP01", b"GL_MAP05")),
            ("a directory cut short, its GL marker lost", CUT, ["map02", "map05"], renamed(b"MAP02", b"MAP05"),
             gl_left_alone(b"s.wad", b"MAP02"), 0, entry_renamed(CUT, b"MAP02", b"MAP05")),
            ("an entry that begins as a level's name", WITH_INFO, [], listing(b"S.WAD", b"MAP01", b"MAP02", b"MAPIN"),
             b"", 0, WITH_INFO),
        ]
        for what, data, args, out, err, status, after in cases:
            with self.subTest(what):
                path = self.folder.write("s.wad", data)
                command = ["--list", "s.wad"] if args == ["--list"] else ["s.wad", *args]
                self.assertEqual(run_full(command, cwd=self.folder.path), (out, err, status))
                self.assertEqual(path.read_bytes(), after)

    def test_a_swap_in_a_stale_directory(self):
        path = self.folder.write("s.wad", STALE)
        out, err, status = run_full(["--swap", "s.wad", "map01", "map02"], cwd=self.folder.path)
        self.assertEqual((out, err, status), (BANNER + SCANNING + lines(b"", b"Original levels MAP01 MAP02",
                                                                        b"Swapped to MAP02 MAP01"),
                                              outside(b"s.wad", 3, True), 0))
        live = len(STALE) - 16 * 18
        swapped = entry_renamed(entry_renamed(STALE[:live], b"MAP01", b"MAPXX"), b"MAP02", b"MAP01")
        self.assertEqual(path.read_bytes(), entry_renamed(swapped, b"MAPXX", b"MAP02") + STALE[live:])

    def test_a_swap_in_a_directory_cut_short(self):
        path = self.folder.write("s.wad", CUT)
        out, err, status = run_full(["--swap", "s.wad", "map02", "map01"], cwd=self.folder.path)
        self.assertEqual((out, err, status), (BANNER + SCANNING + lines(b"", b"Original levels MAP02 MAP01",
                                                                        b"Swapped to MAP01 MAP02"),
                                              gl_left_alone(b"s.wad", b"MAP02"), 0))
        swapped = entry_renamed(entry_renamed(CUT, b"MAP01", b"MAPXX"), b"MAP02", b"MAP01")
        self.assertEqual(path.read_bytes(),
                         entry_renamed(entry_renamed(swapped, b"MAPXX", b"MAP02"), b"GL_MAP01", b"GL_MAP02"))


def gl_lumps(marker, seed):
    """A level's GL nodes as glbsp writes them into a .gwa: its GL marker and
    the GL lumps after it."""
    return wadgen.gl_level_lumps(marker, seed)[len(wadgen.LEVEL_LUMPS) + 1:]


# glbsp's default output: the levels in x.wad, their GL nodes in x.gwa.
LEVELS = wadgen.wad_bytes(wadgen.level_lumps(b"E1M1", 1) + wadgen.level_lumps(b"MAP01", 2))
GWA = wadgen.wad_bytes([(b"GL_E1M1", b"")] + gl_lumps(b"E1M1", 1)[1:] + gl_lumps(b"MAP01", 2))
TRAP = lines(b'Error: Cannot find PWAD "X.WAD"')


def renamed_too(name=b"x.gwa"):
    return b'orvant: "' + name + b'" renamed too' + ERROR_LINE_END


class GlNodesBeside(FolderTest):
    """The GL nodes in a .gwa beside the PWAD: renamed with the level, in the
    same all-or-nothing step."""

    def write(self, wad_name="x.wad", gwa_name="x.gwa", gwa=GWA):
        return self.folder.write(wad_name, LEVELS), self.folder.write(gwa_name, gwa)

    def test_renamed_with_the_level(self):
        cases = [
            # what; file names; arguments; stdin; stdout; stderr; the PWAD and the .gwa after
            ("a rename", ("x.wad", "x.gwa"), ["e1m1", "e1m5"], b"",
             renamed(b"E1M1", b"E1M5"), renamed_too(),
             entry_renamed(LEVELS, b"E1M1", b"E1M5"), entry_renamed(GWA, b"GL_E1M1", b"GL_E1M5")),
            ("across games", ("x.wad", "x.gwa"), ["e1m1", "map05"], b"y",
             question(b"X.WAD", b"E1M1", b"MAP05") + lines(b"Changed to MAP05"), renamed_too(),
             entry_renamed(LEVELS, b"E1M1", b"MAP05"), entry_renamed(GWA, b"GL_E1M1", b"GL_MAP05")),
            ("the extension in capitals", ("x.WAD", "x.GWA"), ["map01", "map05"], b"",
             renamed(b"MAP01", b"MAP05"), renamed_too(b"x.GWA"),
             entry_renamed(LEVELS, b"MAP01", b"MAP05"), entry_renamed(GWA, b"GL_MAP01", b"GL_MAP05")),
            ("a .gwa of another name", ("x.wad", "y.gwa"), ["map01", "map05"], b"", renamed(b"MAP01", b"MAP05"), b"",
             entry_renamed(LEVELS, b"MAP01", b"MAP05"), GWA),
            ("a question answered No", ("x.wad", "x.gwa"), ["e1m1", "map05"], b"n",
             question(b"X.WAD", b"E1M1", b"MAP05"), b"", LEVELS, GWA),
            ("a swap", ("x.wad", "x.gwa"), ["--swap", "e1m1", "map01"], b"y",
             BANNER + SCANNING + lines(b"", b"Original levels E1M1 MAP01", b"", b'Warning: "X.WAD" is a DOOM PWAD,',
                                       b"         are you sure you want to change it to MAP01? [Y/N]",
                                       b"Swapped to MAP01 E1M1"), renamed_too(),
             entry_renamed(entry_renamed(entry_renamed(LEVELS, b"E1M1", b"MAPXX"), b"MAP01", b"E1M1"), b"MAPXX",
                           b"MAP01"),
             entry_renamed(entry_renamed(entry_renamed(GWA, b"GL_E1M1", b"GL_XX"), b"GL_MAP01", b"GL_E1M1"),
                           b"GL_XX", b"GL_MAP01")),
        ]
        if UNDER_WINE:  # Windows names ignore letter case: x.gwa is x.GWA
            cases = [case for case in cases if case[0] != "the extension in capitals"]
        for what, (wad_name, gwa_name), args, stdin, out, err, wad_after, gwa_after in cases:
            with self.subTest(what):
                wad, gwa = self.write(wad_name, gwa_name)
                command = [args[0], wad_name, *args[1:]] if args[0] == "--swap" else [wad_name, *args]
                expected_out = out.replace(b'"X.WAD"', b'"' + wad_name.upper().encode() + b'"')
                self.assertEqual(run_full(command, stdin=stdin, cwd=self.folder.path), (expected_out, err, 0 if
                                 b"Changed" in out or b"Swapped" in out else 1))
                self.assertEqual((wad.read_bytes(), gwa.read_bytes()), (wad_after, gwa_after))
                wad.unlink()
                gwa.unlink()

    def test_a_damaged_gwa_is_left_as_it_was(self):
        damaged = GWA[:-100]
        wad, gwa = self.write(gwa=damaged)
        self.assertEqual(run_full(["x.wad", "e1m1", "e1m5"], cwd=self.folder.path),
                         (renamed(b"E1M1", b"E1M5"),
                          b'orvant: "x.gwa" has a damaged directory; it was left as it was' + ERROR_LINE_END, 0))
        self.assertEqual((wad.read_bytes(), gwa.read_bytes()), (entry_renamed(LEVELS, b"E1M1", b"E1M5"), damaged))

    @unittest.skipIf(UNDER_WINE, "the user 65534 runs the POSIX binary only")
    def test_a_gwa_that_may_not_be_written_fails_the_run_first(self):
        os.chmod(self.folder.path, 0o755)
        wad, gwa = self.write()
        os.chmod(wad, 0o666)
        os.chmod(gwa, 0o444)
        prefix, command = (), COMMAND
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("setpriv is needed to drop root")
            prefix = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *DROPPED_USER_ENV)
            copy = self.folder.path / "bin" / os.path.basename(COMMAND[-1])
            copy.parent.mkdir()
            shutil.copy(COMMAND[-1], copy)
            command = [*COMMAND[:-1], str(copy)]
        for args in (["x.wad", "e1m1", "e1m5"], ["--swap", "x.wad", "map01", "e1m1"]):
            with self.subTest(args=args):
                out, err, status = run_full(args, stdin=b"y", cwd=self.folder.path, prefix=prefix, command=command)
                self.assertTrue(out.endswith(b"\r\n" + TRAP) and b"[Y/N]" not in out, out)
                self.assertEqual((err, status), (b'orvant: cannot write "x.gwa": Permission denied\n', 1))
                self.assertEqual((wad.read_bytes(), gwa.read_bytes()), (LEVELS, GWA))


if __name__ == "__main__":
    unittest.main()
