"""orvant on a real terminal: tmux runs it in an 80 x 25 pane, and the pane,
the cursor and the terminal's modes are compared with what the tool must
leave there."""
import fcntl
import os
import re
import shlex
import shutil
import signal
import struct
import termios
import time
import unicodedata
import unittest

from orvant_run import BINARY, SAMPLE, Folder, FolderTest, wadgen
from terminal_pane import BANNER_ROWS, Pane, question, run_script

# What the console itself sends: the sequences listed at the top of
# src/console/terminal_render.cpp and the cursor query.
OWN_SEQUENCES = re.compile(rb"\x1b(\[\?(25|7)[lh]|\[[0-9]+;[0-9]+[Hr]|\[r|\[2K|\[6n|[78D])")


def stray_controls(raw, glyph_lines):
    """The controls in what reached the terminal that are none of the console's
    own actions: bytes below 32 (but the beep on the screen, CR LF in lines of
    glyphs), DEL and the C1 controls."""
    allowed = "\r\n" if glyph_lines else "\a"
    text = OWN_SEQUENCES.sub(b"", raw).decode("utf-8")
    return [c for c in text if (ord(c) < 32 and c not in allowed) or 127 <= ord(c) < 160]


def terminal_size(tty):
    """The rows and columns the terminal tty has, as a program on it asks."""
    fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY)
    try:
        rows, columns = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, bytes(8)))[:2]
    finally:
        os.close(fd)
    return rows, columns


@unittest.skipIf(shutil.which("tmux") is None, "needs tmux")
class Terminal(FolderTest):
    def start(self, args, start_row=5, before="", piped=None):
        pane = Pane(self.folder, run_script(args, start_row, before, piped))
        self.addCleanup(pane.close)
        return pane

    def finish(self, pane):
        done = pane.folder.path / "done"
        pane.wait_for(done.exists, "orvant to end")
        return int((pane.folder.path / "status").read_text())

    def assert_terminal_given_back(self, pane, height=25):
        modes = (pane.folder.path / "stty.txt").read_text().split()
        for mode in ("echo", "icanon", "isig", "icrnl", "ixon"):
            self.assertIn(mode, modes)
        cursor = pane.cursor()
        self.assertTrue(cursor["visible"])
        self.assertEqual(cursor["region"], (1, height))
        return cursor

    def test_listing_starts_at_the_cursor(self):
        self.folder.write("x.wad", SAMPLE)
        pane = self.start(["x.wad"], start_row=5)
        self.assertEqual(self.finish(pane), 0)
        rows = pane.rows()
        heading = 'PWAD "X.WAD" contains level(s): '
        expected = BANNER_ROWS + ["Scanning \\", "", heading + "E1M3", " " * 32 + "E1M1", " " * 32 + "E1M2"]
        self.assertEqual(rows[:4], ["", "", "", ""])
        self.assertEqual([r.rstrip() for r in rows[4:4 + len(expected)]], expected)
        cursor = self.assert_terminal_given_back(pane)
        self.assertEqual((cursor["row"], cursor["column"]), (4 + len(expected) + 1, 1))

    def test_start_on_the_bottom_row_keeps_it(self):
        self.folder.write("x.wad", SAMPLE)
        pane = self.start(["x.wad"], start_row=25, before="\\033[25;1HBOTTOM ROW\\033[1;1Htop row")
        self.assertEqual(self.finish(pane), 0)
        rows = pane.rows()
        self.assertEqual(rows[24].rstrip(), "BOTTOM ROW")
        self.assertEqual([r.rstrip() for r in rows[15:24]],
                         BANNER_ROWS + ["Scanning \\", "", 'PWAD "X.WAD" contains level(s): E1M3',
                                        " " * 32 + "E1M1", " " * 32 + "E1M2", ""])
        self.assertNotIn("top row", "\n".join(rows), "the window scrolled up")
        self.assert_terminal_given_back(pane)

    def test_marker_bytes_show_as_glyphs(self):
        lumps = wadgen.level_lumps(b"MAP\x1b\x07") + wadgen.level_lumps(b"E1M\t")
        self.folder.write("odd.wad", wadgen.wad_bytes(lumps))
        pane = self.start(["odd.wad"])
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[9], 'PWAD "ODD.WAD" contains level(s): MAP\u2190', "ESC shows as its glyph")
        self.assertEqual(rows[10], " " * 34 + "E1M", "the tab shows as blanks")
        self.assert_terminal_given_back(pane)

    def test_spinner_ends_on_the_glyph_of_the_last_step(self):
        level = wadgen.level_wad([b"MAP01"])
        big = level[:12] + bytes(3_000_017) + level[12:]  # padding, no marker in it
        # Some 300 KB: the scan takes it in two parts (256 Ki windows, then
        # the rest), the glyph after the first part is not the last one, and
        # the scan ends well within a redraw's interval after it: only the
        # last glyph drawn whatever the interval shows it.
        two_parts = level[:12] + bytes(300_000) + level[12:]
        # 54 bytes, 50 windows: the one glyph comes from the last window, at offset 0.
        small = b"PWAD\0E1M1" + b"x" * 45
        for data in (big, two_parts, small):
            with self.subTest(size=len(data)):
                self.folder.write("s.wad", data)
                glyph = "\\|/-"[((len(data) - 4) // 50 - 1) % 4]
                pane = self.start(["s.wad"])
                self.assertEqual(self.finish(pane), 0)
                self.assertEqual(pane.rows()[7].rstrip(), "Scanning " + glyph)
                pane.close()
                (self.folder.path / "done").unlink()

    def test_screen_shows_the_scan_while_it_runs(self):
        # A fresh sparse file of 2 GiB takes a second or more to scan. Before
        # the report, the pane already shows the banner, "Scanning" and a
        # spinner glyph: output is not held back until the end.
        with open(self.folder.path / "big.wad", "wb") as f:
            f.truncate(2 << 30)
            f.write(b"PWAD")
        pane = self.start(["big.wad"])
        seen = None
        deadline = time.monotonic() + 60
        while seen is None and time.monotonic() < deadline:
            rows = [r.rstrip() for r in pane.rows()]
            if any(r.startswith("PWAD ") for r in rows):
                break  # the report: the scan has ended
            if re.fullmatch(r"Scanning [-\\|/]", rows[7]):
                seen = rows[4:8]
        self.assertEqual(seen, BANNER_ROWS + [rows[7]], "the spinner is on the screen during the scan")
        self.assertEqual(self.finish(pane), 0)

    def test_long_name_lists_below_the_heading(self):
        name = "n" * 60 + ".wad"
        self.folder.write(name, SAMPLE)
        pane = self.start([name])
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        heading = f'PWAD "{name.upper()}" contains level(s):'
        self.assertEqual(rows[9:13], [heading[:80], heading[80:], "E1M3", "E1M1"])

    def run_on_name(self, name, args=(), locale="", key=None, status=0):
        """Runs orvant on the file of the name given in bytes, as they are,
        through a file the script reads them from; its locale overridden
        when given. Returns the pane's rows."""
        (self.folder.path / "name.bin").write_bytes(name)
        command = " ".join([locale, shlex.quote(BINARY), '"$(cat name.bin)"', *map(shlex.quote, args)])
        pane = Pane(self.folder, f"""printf '\\033[H\\033[2J\\033[5;1H'
{command}
echo $? > status
: > done
exec sleep 600
""")
        self.addCleanup(pane.close)
        if key is not None:
            pane.wait_for_question()
            pane.send(key)
        self.assertEqual(self.finish(pane), status)
        rows = [unicodedata.normalize("NFC", r.rstrip()) for r in pane.rows()]
        pane.close()
        return rows

    def test_names_in_their_own_letters(self):
        """In a UTF-8 locale, the name's valid UTF-8 shows as its characters,
        and the levels stand one blank column after the heading's colon,
        counted in cells; the rest of the name's bytes keep their glyphs, its
        controls too. In another locale, every byte is its glyph as ever
        (ASCII and "?")."""
        cases = [
            ("Cyrillic", "уровни.wad".encode(), "", "уровни.WAD", 10),
            ("CJK with a blank", "中 文.wad".encode(), "", "中 文.WAD", 9),
            ("a combining accent", "cafe\u0301.wad".encode(), "", "CAFÉ.WAD", 8),
            ("Polish letters", "łódź.wad".encode(), "", "łóDź.WAD", 8),
            ("bytes that are not UTF-8", b"bad\xff\xc3(.wad", "", "BAD\u00a0\u251c(.WAD", 10),
            ("a locale that is not UTF-8", "уровни.wad".encode(), "LC_ALL=C", "?" * 12 + ".WAD", 16),
            ("control bytes, which never act", b"a\nb\x0cc.wad", "", "A\u25d9B\u2640C.WAD", 9),
            ("control bytes in a locale that is not UTF-8", b"a\nb\x0cc.wad", "LC_ALL=C", "A?B?C.WAD", 9),
        ]
        for what, name, locale, shown, cells in cases:
            with self.subTest(what):
                self.folder.write(name.decode("utf-8", "surrogateescape"), SAMPLE)
                rows = self.run_on_name(name, locale=locale)
                heading = f'PWAD "{shown}" contains level(s):'
                self.assertEqual(rows[9:12], [heading + " E1M3", " " * (cells + 27) + "E1M1",
                                              " " * (cells + 27) + "E1M2"])

    def test_every_line_that_names_the_file(self):
        name = "уровни.wad".encode()
        self.folder.write("уровни.wad", SAMPLE)
        rows = self.run_on_name(name, ["e1m9", "e1m1"], status=1)
        self.assertEqual(rows[9], 'PWAD "уровни.WAD" does not contain an E1M9 level')
        rows = self.run_on_name(name, ["e1m1", "map01"], key="n", status=1)
        self.assertEqual(rows[11], 'Warning: "уровни.WAD" is a DOOM PWAD,')
        self.folder.write("уровни.wad", b"IWAD")
        rows = self.run_on_name(name, status=1)
        self.assertEqual(rows[7], 'Error: File "уровни.WAD" is not a PWAD')
        (self.folder.path / "уровни.wad").unlink()
        rows = self.run_on_name(name, status=1)
        self.assertEqual(rows[7], 'Error: Cannot find PWAD "уровни.WAD"')

    def question(self, key):
        pane, path = question(self.folder, self.start)
        pane.send(key)
        return pane, self.finish(pane), path.read_bytes()

    def test_question_answered_yes(self):
        pane, status, after = self.question("y")
        self.assertEqual(status, 0)
        self.assertIn(b"MAP01", after)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertTrue(rows[7].startswith("Scanning "))
        self.assertEqual(rows[8:14], ["", "Original level E1M1", "",
                                      'Warning: "X.WAD" is a DOOM PWAD,',
                                      "         are you sure you want to change it to MAP01? [Y/N]",
                                      "Changed to MAP01"])
        self.assert_terminal_given_back(pane)

    def test_window_resized_while_the_question_waits(self):
        # The new size is on the terminal, and SIGWINCH sent, before the key
        # is typed; the screen stays as it was drawn, and the run goes on.
        pane, path = question(self.folder, self.start)
        pane.tmux("resize-window", "-x", "100", "-y", "30")
        tty = pane.tmux("display-message", "-p", "#{pane_tty}").strip()
        pane.wait_for(lambda: terminal_size(tty) == (30, 100), "the terminal's new size")
        pane.send("y")
        self.assertEqual(self.finish(pane), 0)
        self.assertIn(b"MAP01", path.read_bytes())
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[11:14], ['Warning: "X.WAD" is a DOOM PWAD,',
                                       "         are you sure you want to change it to MAP01? [Y/N]",
                                       "Changed to MAP01"])
        self.assert_terminal_given_back(pane, height=30)

    def test_question_answered_with_other_keys(self):
        for key in ("Escape", "F1", "n", "Enter", "C-c", "C-z"):
            with self.subTest(key=key):
                pane, status, after = self.question(key)
                self.assertEqual(status, 1)
                self.assertEqual(after, SAMPLE)
                self.assertTrue(pane.rows()[12].endswith("? [Y/N]"))
                self.assertEqual(pane.rows()[13], "")
                self.assert_terminal_given_back(pane)
                pane.close()
                (self.folder.path / "done").unlink()

    def test_taken_slot_asks_first(self):
        maps = wadgen.level_wad([b"MAP01", b"MAP02", b"MAP03", b"MAP04"])
        mixed = wadgen.level_wad([b"E1M1", b"MAP01"])
        cases = [
            # key, PWAD, oldmap, newmap, warning (None: no question), done
            ("Y", maps, "map01", "map02", 'Warning: "T.WAD" already holds MAP02,', True),
            ("n", maps, "map01", "map02", 'Warning: "T.WAD" already holds MAP02,', False),
            ("Escape", maps, "map04", "map01", 'Warning: "T.WAD" already holds MAP01,', False),
            ("y", mixed, "e1m1", "map01", 'Warning: "T.WAD" is a DOOM PWAD and already holds MAP01,', True),
            ("N", mixed, "map01", "e1m1", 'Warning: "T.WAD" is a DOOM 2 PWAD and already holds E1M1,', False),
            (None, maps, "map02", "map02", None, True),
        ]
        for key, wad, oldmap, newmap, warning, done in cases:
            with self.subTest(key=key, oldmap=oldmap, newmap=newmap):
                path = self.folder.write("t.wad", wad)
                pane = self.start(["t.wad", oldmap, newmap])
                expected = ["", "Original level " + oldmap.upper()]
                if warning is not None:
                    pane.wait_for_question()
                    pane.send(key)
                    expected += ["", warning, f"         are you sure you want to change it to {newmap.upper()}? [Y/N]"]
                status = self.finish(pane)
                if done:
                    expected.append("Changed to " + newmap.upper())
                rows = [r.rstrip() for r in pane.rows()]
                # Asked, so nothing more is said on standard error.
                self.assertEqual(rows[8:8 + len(expected) + 1], expected + [""])
                self.assertEqual(status, 0 if done else 1)
                at = wad.rindex(b"\0" + oldmap.upper().encode()) + 1
                written = newmap.upper().encode().ljust(len(oldmap), b"\0")  # a zero ends a shorter name
                renamed = wad[:at] + written + wad[at + len(written):]
                self.assertEqual(path.read_bytes(), renamed if done else wad)
                self.assert_terminal_given_back(pane)
                pane.close()

    def test_swap_across_games_asks_once_on_the_terminal(self):
        path = self.folder.write("x.wad", wadgen.level_wad([b"E1M1", b"MAP01"]))
        for key, status, after in (("y", 0, wadgen.level_wad([b"MAP01", b"E1M1"])),
                                   ("Escape", 1, wadgen.level_wad([b"E1M1", b"MAP01"]))):
            with self.subTest(key=key):
                path.write_bytes(wadgen.level_wad([b"E1M1", b"MAP01"]))
                pane = self.start(["--swap", "x.wad", "e1m1", "map01"])
                pane.wait_for_question()
                pane.send(key)
                self.assertEqual(self.finish(pane), status)
                self.assertEqual(path.read_bytes(), after)
                rows = [r.rstrip() for r in pane.rows()]
                self.assertEqual(rows[8:14], ["", "Original levels E1M1 MAP01", "",
                                              'Warning: "X.WAD" is a DOOM PWAD,',
                                              "         are you sure you want to change it to MAP01? [Y/N]",
                                              "Swapped to MAP01 E1M1" if status == 0 else ""])
                self.assert_terminal_given_back(pane)
                pane.close()

    def test_screen_with_the_answer_piped_in(self):
        path = self.folder.write("x.wad", SAMPLE)
        pane = self.start(["x.wad", "e1m1", "map01"], piped="y")
        self.assertEqual(self.finish(pane), 0)
        self.assertIn(b"MAP01", path.read_bytes())
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[12:14], ["         are you sure you want to change it to MAP01? [Y/N]",
                                       "Changed to MAP01"])
        self.assert_terminal_given_back(pane)

    def test_taken_slot_with_the_keys_piped_in_is_told(self):
        wad = wadgen.level_wad([b"E1M1", b"MAP01"])
        path = self.folder.write("t.wad", wad)
        pane = self.start(["t.wad", "e1m1", "map01"], piped="y")
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[11:14], ['Warning: "T.WAD" is a DOOM PWAD,',
                                       "         are you sure you want to change it to MAP01? [Y/N]",
                                       "Changed to MAP01"])
        # Standard error, after the terminal is given back, wrapped by the terminal.
        self.assertEqual(pane.rows()[14] + rows[15], 'orvant: "t.wad" now holds two MAP01 levels; games play the '
                                                     "one nearest the end of the file")
        self.assertEqual(path.read_bytes().count(b"MAP01\0"), 2)
        self.assert_terminal_given_back(pane)

    def test_sigterm_while_the_question_waits(self):
        path = self.folder.write("x.wad", SAMPLE)
        pane = self.start(["x.wad", "e1m1", "map01"])
        pane.wait_for_question()
        during = pane.cursor()
        self.assertFalse(during["visible"], "the cursor is hidden while the tool runs")
        self.assertEqual(during["region"], (1, 24), "row 25 does not scroll")
        os.kill(int((self.folder.path / "pid").read_text()), signal.SIGTERM)
        self.assertEqual(self.finish(pane), 128 + signal.SIGTERM)
        self.assertEqual(path.read_bytes(), SAMPLE)
        self.assert_terminal_given_back(pane)

    def test_tiny_terminals_get_glyphs_only(self):
        names = [b"MAP\x1bc", b"E1M\x07", b"E2M\x0e", b"E3M\x9b", b"MAP\x05\x08", b"E4M\x0c", b"E1M\r"]
        wad = wadgen.wad_bytes([lump for name in names for lump in wadgen.level_lumps(name)])
        script = f"""while [ ! -e go ]; do sleep 0.05; done
{shlex.quote(BINARY)} odd.wad
echo $? > status
stty -a > stty.txt
: > done
exec sleep 600
"""
        for width, height in ((1, 1), (80, 2), (3, 80), (25, 10)):
            with self.subTest(width=width, height=height):
                folder = Folder()
                self.addCleanup(folder.close)
                folder.write("odd.wad", wad)
                pane = Pane(folder, script, width, height)
                self.addCleanup(pane.close)
                raw_file = folder.path / "raw.bin"
                pane.tmux("pipe-pane", "-o", f"cat > {shlex.quote(str(raw_file))}")
                (folder.path / "go").touch()
                self.assertEqual(self.finish(pane), 0)
                glyph_lines = height == 1
                tail = b"E1M\r\n\r\n" if glyph_lines else b"\x1b[?25h"
                # The terminal's own output processing sends each LF as CR LF.
                received = lambda: raw_file.read_bytes().replace(b"\r\r\n", b"\r\n")  # noqa: E731
                pane.wait_for(lambda: received().endswith(tail), "the last output")
                raw = received()
                self.assertEqual(stray_controls(raw, glyph_lines), [])
                text = raw.decode("utf-8")
                self.assertIn("\u2190", text, "ESC shows as its glyph")
                self.assertIn("\u266B", text, "and SO")
                if glyph_lines:
                    self.assertIn("MAP\u2190c\r\nE1M\u2022\r\n", text, "BEL too, in lines of glyphs")
                self.assert_terminal_given_back(pane, height)

    def test_stop_from_outside_gives_the_terminal_back(self):
        # The shell runs the tool as a job (set -m), so that a stop signal
        # stops it and the shell goes on: at each of two stops it records
        # the modes and the stop's status, then waits for the file go1 (go2
        # at the second) to continue the tool with fg. The handler that gave
        # the terminal back at the first stop is there for the second.
        stop_and_go = """echo $? > stopped_status{n}
stty -a > stopped_stty{n}.txt
: > stopped{n}
while [ ! -e go{n} ]; do sleep 0.05; done
fg > /dev/null
"""
        script = f"""printf '\\033[H\\033[2J\\033[5;1H'
exec 2>/dev/null
set -m
sh -c 'echo $$ > pid; exec {shlex.quote(BINARY)} x.wad e1m1 map01'
{stop_and_go.format(n=1)}{stop_and_go.format(n=2)}echo $? > status
stty -a > stty.txt
: > done
exec sleep 600
"""
        for stop in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
            with self.subTest(signal=stop.name):
                folder = Folder()
                self.addCleanup(folder.close)
                path = folder.write("x.wad", SAMPLE)
                pane = Pane(folder, script)
                self.addCleanup(pane.close)
                pane.wait_for_question()
                during = pane.cursor()
                self.assertEqual(during, {"row": 14, "column": 1, "visible": False, "region": (1, 24)})
                for n in (1, 2):
                    os.kill(int((folder.path / "pid").read_text()), stop)
                    pane.wait_for((folder.path / f"stopped{n}").exists, f"stop {n}")
                    self.assertEqual(int((folder.path / f"stopped_status{n}").read_text()), 128 + stop)
                    modes = (folder.path / f"stopped_stty{n}.txt").read_text().split()
                    for mode in ("echo", "icanon", "isig", "icrnl", "ixon"):
                        self.assertIn(mode, modes, f"stop {n}")
                    stopped = pane.cursor()
                    self.assertTrue(stopped["visible"])
                    self.assertEqual(stopped["region"], (1, 25))

                    (folder.path / f"go{n}").touch()
                    pane.wait_for(lambda: pane.cursor() == during, "the terminal taken again")
                pane.send("y")
                self.assertEqual(self.finish(pane), 0)
                self.assertIn(b"MAP01", path.read_bytes())
                self.assertEqual(pane.rows()[13], "Changed to MAP01")
                self.assert_terminal_given_back(pane)


if __name__ == "__main__":
    unittest.main()
