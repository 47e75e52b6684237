"""orvant.exe in a console window of its own, as Explorer makes one for a
double-click or a PWAD dropped on the program: wine makes one too for
`wine start /wait /unix`, on an X display (Xvfb here), in a wine prefix of
this test's own. After its last line the run waits for a key, pressed with
xdotool, and only then ends. (From a Unix terminal it does not wait:
test_windows_console.py.)"""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import unittest

from orvant_run import COMMAND, SAMPLE, FolderTest

TOOLS = ("Xvfb", "xdotool", "wine", "wineboot", "wineserver", "winepath")


def wait_until(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


@unittest.skipIf(any(shutil.which(t) is None for t in TOOLS), "needs " + ", ".join(TOOLS))
class ConsoleWindowTest(FolderTest):
    # No auto-repeat: a key held a moment too long under load must not reach
    # the next run's window.
    XVFB_OPTIONS = ("-r",)

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="orvant-pause-")
        read_end, write_end = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten",
                                     "tcp", *cls.XVFB_OPTIONS], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayed:
            display = displayed.readline().strip()
        cls.env = dict(os.environ, DISPLAY=":" + display, WINEDEBUG="-all",
                       WINEPREFIX=str(pathlib.Path(cls.scratch.name) / "wine"))
        subprocess.run(["wineboot", "-i"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL, timeout=60)
        cls.xvfb.terminate()
        cls.xvfb.wait(timeout=60)
        cls.scratch.cleanup()

    def windows_path(self, path):
        done = subprocess.run(["winepath", "-w", str(path)], env=self.env, capture_output=True, timeout=60, check=True)
        return done.stdout.decode().strip()

    def window_of_orvant(self):
        done = subprocess.run(["xdotool", "search", "--name", r"orvant\.exe$"], env=self.env, capture_output=True,
                              timeout=60)
        found = done.stdout.split()
        return found[0].decode() if found else None

    def start(self, *args):
        return subprocess.Popen(["wine", "start", "/wait", "/unix", COMMAND[-1], *args], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def status_after_a_key(self, run, window):
        """Presses a key in the window until the run ends (a key sent before
        the window takes input is lost); the run's exit status."""
        for _ in range(20):
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, timeout=60,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "key", "--window", window, "space"], env=self.env, timeout=60,
                           stderr=subprocess.DEVNULL)
            try:
                return run.wait(timeout=3)
            except subprocess.TimeoutExpired:
                continue
        raise AssertionError("the run did not end on a key")

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, timeout=60, stderr=subprocess.DEVNULL)


class ConsoleOfItsOwn(ConsoleWindowTest):
    def test_the_window_waits_for_a_key_after_the_last_line(self):
        path = self.folder.write("x.wad", SAMPLE)
        renamed = lambda: b"E2M7" in path.read_bytes()
        for args, status, last_line_done in [
            ((self.windows_path(path), "e1m1", "e2m7"), 0, renamed),
            ((self.windows_path(path), "e1m1", "e5m7"), 1, lambda: True),
            ((), 0, lambda: True),
        ]:
            with self.subTest(args=args):
                wait_until(lambda: self.window_of_orvant() is None, "the window of the run before to close")
                run = self.start(*args)
                self.addCleanup(run.kill)
                wait_until(self.window_of_orvant, "the console's window")
                wait_until(last_line_done, "the run's last line")
                time.sleep(2)
                self.assertIsNone(run.poll(), "the run waits for a key after its last line")
                self.assertEqual(self.status_after_a_key(run, self.window_of_orvant()), status)
        self.assertEqual(path.read_bytes(), SAMPLE.replace(b"E1M1\0\0\0\0", b"E2M7\0\0\0\0"))


class KeyHeldDown(ConsoleWindowTest):
    """The key that answers the question, held down as a busy machine or a
    slow finger holds it: the display repeats its key-down (auto-repeat on,
    as on a desktop) after the window's last line too, and only a key
    pressed after that line closes the window."""
    XVFB_OPTIONS = ()

    def test_a_key_held_since_the_question_does_not_close_the_window(self):
        path = self.folder.write("x.wad", SAMPLE)
        renamed = lambda: path.read_bytes() == SAMPLE.replace(b"E1M1\0\0\0\0", b"E1M2\0\0\0\0")
        run = self.start(self.windows_path(path), "e1m1", "e1m2")  # E1M2 is taken: the rename asks
        self.addCleanup(run.kill)
        wait_until(self.window_of_orvant, "the console's window")
        window = self.window_of_orvant()
        self.addCleanup(self.xdotool, "keyup", "y")
        for _ in range(20):  # a key sent before the window takes input is lost
            self.xdotool("windowfocus", "--sync", window)
            self.xdotool("keydown", "--window", window, "y")
            try:
                wait_until(renamed, "the answer y", seconds=3)
                break
            except AssertionError:
                continue
        self.assertTrue(renamed(), "the question answered by the key held down")
        time.sleep(2)
        self.xdotool("keydown", "--window", window, "y")  # pressed while down: one more repeat
        time.sleep(1)
        self.assertIsNone(run.poll(), "the key held since the question does not close the window")
        self.xdotool("keyup", "--window", window, "y")
        self.assertEqual(self.status_after_a_key(run, window), 0)


if __name__ == "__main__":
    unittest.main()
