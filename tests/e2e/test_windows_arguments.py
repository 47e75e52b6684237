"""orvant.exe under wine, as Windows hands it its arguments: /? and -? for
help, blanks around them or not, and an argument that is not valid UTF-16 (a
lone surrogate, which only a program can pass: tests/surrogate_launcher.cpp)."""
import os
import subprocess
import unittest

from orvant_run import BANNER, COMMAND, HELP_POINTER, OPTION_FORMS, FolderTest, is_one_cause, lines, run, wadgen

LAUNCHER = os.environ.get("ORVANT_SURROGATE_LAUNCHER")
USAGE = lines(b"Usage: ORVANT name.wad oldmap newmap (eg. E1M4, MAP05 etc.)",
              b"     : (not entering an oldmap & newmap displays current maps in WAD)")


class WindowsArguments(FolderTest):
    def test_slash_or_dash_question_mark_alone_is_help(self):
        help_text = BANNER + USAGE + OPTION_FORMS + lines(HELP_POINTER)
        self.folder.write("x.wad", wadgen.level_wad([b"E1M1"]))
        cases = [
            (["/?"], (help_text, 0)),
            (["--help"], (help_text, 0)),
            (["/?", "x.wad"], (BANNER + lines(b'Error: Cannot find PWAD "/?"'), 1)),
            (["-?"], (help_text, 0)),
            ([" /?"], (help_text, 0)),
            (["-? "], (help_text, 0)),
            (["", " -? ", "  "], (help_text, 0)),
            (["-?", "x.wad"], (BANNER + lines(b'Error: Cannot find PWAD "-?"'), 1)),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args, cwd=self.folder.path), expected)

    @unittest.skipIf(LAUNCHER is None, "needs the launcher (ORVANT_SURROGATE_LAUNCHER)")
    def test_a_name_that_is_not_utf16_opens_its_own_file_or_none(self):
        done = subprocess.run([*COMMAND[:-1], LAUNCHER, COMMAND[-1], str(self.folder.path)],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        made, _, out = done.stdout.partition(b"\r\n")
        self.assertIn(made, (b"made", b"not made"))
        self.assertNotIn(b"E2M2", out, "the file that a UTF-8 round trip of the name reaches")
        if made == b"made":
            self.assertTrue(out.endswith(b"contains level(s):\r\nE1M1\r\n"), out)
            self.assertEqual(done.returncode, 0)
            self.assertEqual(done.stderr, b"")
        else:
            self.assertIn(b"Error: Cannot find PWAD", out)
            self.assertEqual(done.returncode, 1)
            # The cause shows the lone surrogate as U+FFFD.
            self.assertTrue(is_one_cause(done.stderr), done.stderr)
            self.assertIn(b'cannot open "x\xef\xbf\xbd.wad": ', done.stderr)


if __name__ == "__main__":
    unittest.main()
