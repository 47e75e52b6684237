"""The bash completion of orvant, run in a real bash the way bash runs it: the
completion function called with COMP_WORDS and COMP_CWORD set, COMPREPLY read
back."""
import os
import pathlib
import subprocess
import unittest

from orvant_run import BINARY, FolderTest, wadgen

COMPLETION = pathlib.Path(__file__).resolve().parents[2] / "completion" / "orvant"
ALL_NAMES = ([f"E{e}M{m}" for e in range(1, 5) for m in range(1, 10)]
             + [f"MAP{n:02d}" for n in range(1, 33)])


def complete(words, cwd):
    """COMPREPLY for completing the last of words (the command word first)."""
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
              '_orvant "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"; '
              'printf "%s\\n" "${COMPREPLY[@]}"')
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", str(COMPLETION), *words],
                          cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=30, check=True)
    assert done.stderr == b"", done.stderr
    return sorted(line for line in done.stdout.decode().split("\n") if line)


class Completion(FolderTest):
    def setUp(self):
        super().setUp()
        self.folder.write("levels.wad", wadgen.level_wad([b"MAP07", b"E1M1", b"MAP01", b"E1M1"]))
        self.folder.write("Other.WAD", wadgen.level_wad([b"E2M2"]))
        self.folder.write("empty.wad", wadgen.wad_bytes([(b"DEMO1", b"x" * 20)]))
        self.folder.write("iwad.wad", b"IWAD" + wadgen.level_wad([b"E1M1"])[4:])
        self.folder.write("notes.txt", b"")
        os.mkdir(self.folder.path / "maps")
        os.mkdir(self.folder.path / "My Wads")
        self.folder.write("My Wads/Two Words.wad", wadgen.level_wad([b"E3M3", b"MAP09"]))
        self.folder.write("My Wads/it's here.wad", wadgen.level_wad([b"E4M4"]))

    def test_first_word_folders_and_wad_files(self):
        cases = [
            ("", ["My Wads", "Other.WAD", "empty.wad", "iwad.wad", "levels.wad", "maps"]),
            ("My", ["My Wads"]),
            ("My\\ W", ["My Wads"]),
            ("My\\ Wads/T", ["My Wads/Two Words.wad"]),
            ('"My Wads/T', ["My Wads/Two Words.wad"]),
            ("'My Wads/T", ["My Wads/Two Words.wad"]),
            ("l", ["levels.wad"]),
            ("O", ["Other.WAD"]),
            ("m", ["maps"]),
            ("n", []),
        ]
        for typed, expected in cases:
            with self.subTest(typed=typed):
                self.assertEqual(complete([BINARY, typed], self.folder.path), expected)

    def test_second_word_the_levels_the_pwad_holds(self):
        cases = [
            ("levels.wad", "", ["E1M1", "MAP01", "MAP07"]),
            ("levels.wad", "m", ["map01", "map07"]),
            ("levels.wad", "Ma", ["Map01", "Map07"]),
            ("levels.wad", "MAP0", ["MAP01", "MAP07"]),
            ("levels.wad", "e", ["e1m1"]),
            ("LEVELS.WAD", "", ["E1M1", "MAP01", "MAP07"]),
            ("other.wad", "", ["E2M2"]),
            ("empty.wad", "", []),
            ("iwad.wad", "", []),
            ("notes.txt", "", []),
            ("missing.wad", "", []),
            ("maps", "", []),
            ("My\\ Wads/Two\\ Words.wad", "", ["E3M3", "MAP09"]),
            ('"My Wads/Two Words.wad"', "m", ["map09"]),
            ("'My Wads/Two Words.wad'", "", ["E3M3", "MAP09"]),
            ("My' 'Wads/\"Two Words\".wad", "", ["E3M3", "MAP09"]),
            ("\"My Wads/it's here.wad\"", "", ["E4M4"]),
            ("My\\ Wads/it\\'s\\ here.wad", "", ["E4M4"]),
            ("My\\ Wads", "", []),
        ]
        for wad, typed, expected in cases:
            with self.subTest(wad=wad, typed=typed):
                self.assertEqual(complete([BINARY, wad, typed], self.folder.path), expected)

    def test_third_word_every_level_name(self):
        cases = [
            ("", sorted(ALL_NAMES)),
            ("e4", [f"e4m{m}" for m in range(1, 10)]),
            ("MAP3", ["MAP30", "MAP31", "MAP32"]),
            ("map1", sorted(f"map{n}" for n in range(10, 20))),
            ("E5", []),
        ]
        for typed, expected in cases:
            with self.subTest(typed=typed):
                self.assertEqual(complete([BINARY, "levels.wad", "e1m1", typed], self.folder.path), expected)
        self.assertEqual(complete([BINARY, "levels.wad", "e1m1", "map01", ""], self.folder.path), [])


if __name__ == "__main__":
    unittest.main()
