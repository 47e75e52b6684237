"""orvant.exe on wine's console, in a tmux pane: what wine renders
faithfully. Wine's console reports its cursor at the top left whatever the
terminal shows, so every run starts on a cleared pane; what wine cannot show
(the start row, Ctrl+C as a key, keys typed ahead of the run) is checked by
the unit tables of the console's key events and console calls."""
import os
import shlex
import shutil
import unittest

from orvant_run import BINARY, COMMAND, SAMPLE, FolderTest, wadgen
from terminal_pane import BANNER_ROWS, Pane, question
from test_write_faults import LockHolder

# Seconds a wait on the pane gives wine before it fails. Wine starts a
# program in a fraction of a second here, yet on a slow machine in some
# seconds, and its console has been seen to take longer still to draw.
WINE_PATIENCE = 60


def run_script(args, redirect=""):
    """Clears the pane, runs orvant.exe, records its exit status. Wine's
    console leaves Ctrl+C to the terminal, which sends SIGINT to the whole
    foreground group: the script itself outlives it by catching it."""
    command = " ".join(shlex.quote(a) for a in [*COMMAND, *args]) + redirect
    return f"""trap : INT
clear
{command}
echo $? > status
: > done
exec sleep 600
"""


@unittest.skipIf(shutil.which("tmux") is None, "needs tmux")
class WindowsConsole(FolderTest):
    def start(self, args, redirect=""):
        pane = Pane(self.folder, run_script(args, redirect), patience=WINE_PATIENCE)
        self.addCleanup(pane.close)
        return pane

    def finish(self, pane):
        pane.wait_for((self.folder.path / "done").exists, "orvant.exe to end")
        self.assertTrue(pane.cursor()["visible"], "the cursor is shown again at the end")
        self.assertFalse(any("Press any key" in r for r in pane.rows()),
                         "alone in its console under wine, yet the terminal outlives the run: no pause")
        return int((self.folder.path / "status").read_text())

    def test_marker_bytes_show_as_glyphs(self):
        lumps = wadgen.level_lumps(b"MAP\x1b\x07") + wadgen.level_lumps(b"E1M\t")
        self.folder.write("odd.wad", wadgen.wad_bytes(lumps))
        pane = self.start(["odd.wad"])
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[:3], BANNER_ROWS)
        self.assertEqual(rows[5], 'PWAD "ODD.WAD" contains level(s): MAP\u2190', "ESC shows as its glyph")
        self.assertEqual(rows[6], " " * 34 + "E1M", "the tab shows as blanks")

    def test_name_in_its_own_letters(self):
        """The console takes UTF-16: the name's Cyrillic shows as itself, and
        the levels stand one blank column after the colon, counted in cells."""
        self.folder.write("уровни.wad", SAMPLE)
        pane = self.start(["уровни.wad"])
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[5:8], ['PWAD "уровни.WAD" contains level(s): E1M3', " " * 37 + "E1M1",
                                     " " * 37 + "E1M2"])

    def test_window_scrolls_and_bottom_row_stays(self):
        names = [b"MAP%02d" % n for n in range(1, 33)] + [b"E1M%d" % n for n in range(1, 9)]
        self.folder.write("many.wad", wadgen.level_wad(names))
        pane = self.start(["many.wad"])
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        listed = [" " * 35 + n.decode() for n in names]
        self.assertEqual(rows[:23], listed[-23:], "the window scrolled its rows 1 to 24")
        self.assertEqual(rows[23:], ["", ""], "the cursor's row, then row 25, never scrolled into")
        self.assertEqual(pane.cursor()["row"], 24)

    def question(self, *keys):
        pane, path = question(self.folder, self.start)
        self.assertFalse(pane.cursor()["visible"], "the cursor is hidden while the tool runs")
        pane.send(*keys)
        return pane, self.finish(pane), path.read_bytes()

    def test_question_answered_yes(self):
        pane, status, after = self.question("y")
        self.assertEqual(status, 0)
        self.assertIn(b"MAP01", after)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertTrue(rows[3].startswith("Scanning "))
        self.assertEqual(rows[4:10], ["", "Original level E1M1", "", 'Warning: "X.WAD" is a DOOM PWAD,',
                                      "         are you sure you want to change it to MAP01? [Y/N]",
                                      "Changed to MAP01"])

    def test_question_answered_with_other_keys(self):
        # Wine's console reports Esc with character 0: one press answers.
        for keys in (("Escape",), ("F1",), ("n",), ("C-c",)):
            with self.subTest(keys=keys):
                pane, status, after = self.question(*keys)
                self.assertEqual(status, 1)
                self.assertEqual(after, SAMPLE)
                rows = pane.rows()
                self.assertTrue(rows[8].endswith("? [Y/N]"))
                self.assertEqual(rows[9], "")
                pane.close()
                (self.folder.path / "done").unlink()

    def test_taken_slot_asks_first(self):
        cases = [
            # key, levels, oldmap, newmap, warning, done
            ("y", [b"MAP01", b"MAP02"], "map01", "map02", 'Warning: "T.WAD" already holds MAP02,', True),
            ("n", [b"E1M1", b"MAP01"], "e1m1", "map01", 'Warning: "T.WAD" is a DOOM PWAD and already holds MAP01,',
             False),
        ]
        for key, levels, oldmap, newmap, warning, done in cases:
            with self.subTest(key=key, oldmap=oldmap, newmap=newmap):
                wad = wadgen.level_wad(levels)
                path = self.folder.write("t.wad", wad)
                pane = self.start(["t.wad", oldmap, newmap])
                pane.wait_for_question()
                pane.send(key)
                status = self.finish(pane)
                rows = [r.rstrip() for r in pane.rows()]
                question = ["", "Original level " + oldmap.upper(), "", warning,
                            f"         are you sure you want to change it to {newmap.upper()}? [Y/N]"]
                self.assertEqual(rows[4:10], question + ["Changed to " + newmap.upper() if done else ""])
                self.assertEqual(status, 0 if done else 1)
                self.assertEqual(path.read_bytes().count(b"\0" + newmap.upper().encode()), 2 if done else 1)
                pane.close()

    def test_question_shown_on_the_console_when_output_is_redirected(self):
        path = self.folder.write("x.wad", SAMPLE)
        # Wine draws its console on the terminal only while standard error
        # is that terminal: standard output alone is redirected here.
        pane = self.start(["x.wad", "e1m1", "map01"], " > log.txt")
        question = ['Warning: "X.WAD" is a DOOM PWAD,', "         are you sure you want to change it to MAP01? [Y/N]"]
        pane.wait_for(lambda: question[1] in [r.rstrip() for r in pane.rows()], "the question on the console")
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[rows.index(question[0]):][:2], question)
        pane.send("y")
        self.assertEqual(self.finish(pane), 0)
        self.assertTrue((self.folder.path / "log.txt").read_bytes().endswith(
            b"? [Y/N]\r\nChanged to MAP01\r\n"))
        self.assertIn(b"MAP01", path.read_bytes())

    def test_keys_no_question_took_are_left_for_the_next_program(self):
        """The key typed with the answer goes back to the console's input,
        where cmd's next command reads it, as it reads the keys typed ahead
        of the lock's waiting line (which cannot be typed here: wine drops
        keys typed before a program's first read)."""
        path = self.folder.write("x.wad", SAMPLE)
        exe = "Z:" + BINARY.replace("/", "\\")
        commands = f"{exe} x.wad e1m1 map01 & set /p next=next? & echo [!next!]> next.txt"
        pane = Pane(self.folder, f"""clear
{shlex.quote(COMMAND[0])} cmd /v:on /c {shlex.quote(commands)}
: > done
exec sleep 600
""", patience=WINE_PATIENCE)
        self.addCleanup(pane.close)
        pane.wait_for_question()
        pane.send("yz")
        pane.wait_for(lambda: any(r.startswith("next?") for r in pane.rows()), "cmd's next command")
        pane.send("Enter")
        pane.wait_for((self.folder.path / "done").exists, "cmd to end")
        self.assertEqual((self.folder.path / "next.txt").read_bytes().strip(), b"[z]")
        self.assertIn(b"MAP01", path.read_bytes())

    @unittest.skipIf("ORVANT_LOCK_HOLDER" not in os.environ, "needs lock_holder.exe of the tests' build")
    def test_a_key_gives_up_the_wait_for_a_held_lock(self):
        path = self.folder.write("x.wad", SAMPLE)
        holder = LockHolder(self.folder.path, "x.wad")
        self.addCleanup(holder.let_go)
        pane = self.start(["x.wad", "e1m1", "e1m5"])
        pane.wait_for(lambda: any(r.strip() == "(press any key to give up)" for r in pane.rows()),
                      "the line that offers a key")
        rows = [r.rstrip() for r in pane.rows()]
        self.assertIn('orvant: "x.wad" is locked by another program; waiting', rows)
        pane.send("q")
        # The cause, on the pane with the console's other lines, tells the
        # key's end from the bound's.
        self.assertEqual(self.finish(pane), 1)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[rows.index("        (press any key to give up)") + 1], 'Error: Cannot find PWAD "X.WAD"')
        self.assertIn('orvant: cannot lock "x.wad": locked by another program; given up at a key', rows)
        self.assertEqual(path.read_bytes(), SAMPLE)

    def test_list_for_scripts_draws_nothing_but_its_lines(self):
        # The file names as given, in their own letters: the console is
        # written in UTF-16, not drawn as glyphs.
        self.folder.write("уровни.wad", wadgen.level_wad([b"E1M3", b"MAPIN"]))
        self.folder.write("x.wad", wadgen.level_wad([b"MAP02"]))
        pane = self.start(["--list", "уровни.wad", "x.wad"])
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[:3], ["уровни.wad:E1M3", "x.wad:MAP02", ""])

    def test_swap_asks_once_across_games(self):
        path = self.folder.write("x.wad", wadgen.level_wad([b"E1M1", b"MAP01"]))
        pane = self.start(["--swap", "x.wad", "e1m1", "map01"])
        pane.wait_for_question()
        pane.send("y")
        self.assertEqual(self.finish(pane), 0)
        rows = [r.rstrip() for r in pane.rows()]
        self.assertEqual(rows[4:10], ["", "Original levels E1M1 MAP01", "", 'Warning: "X.WAD" is a DOOM PWAD,',
                                      "         are you sure you want to change it to MAP01? [Y/N]",
                                      "Swapped to MAP01 E1M1"])
        self.assertEqual(path.read_bytes(), wadgen.level_wad([b"MAP01", b"E1M1"]))


if __name__ == "__main__":
    unittest.main()
