"""orvant gives the terminal back whatever happens: every ending signal, a
hang-up, a late cursor reply, keys typed ahead, a start in the background,
a dumb terminal and an absurd window size. Some cases run in tmux, for its
screen; the others on a pseudo-terminal whose master side this test plays,
so that it decides what the terminal answers, and when."""
import errno
import fcntl
import os
import pathlib
import pty
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import termios
import time
import unittest

from orvant_run import BINARY, SAMPLE, Folder, sanitized, wadgen
from terminal_pane import Pane, question, run_script

QUESTION_END = b"? [Y/N]"
CURSOR_QUERY = b"\x1b[6n"
# Every signal whose default action ends the process and that can be caught.
ENDING_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP, signal.SIGABRT,
                  signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV, signal.SIGUSR2, signal.SIGALRM,
                  signal.SIGTERM, signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGSYS,
                  signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX]
ENDING_SIGNALS += [getattr(signal, name) for name in ("SIGSTKFLT", "SIGPWR") if hasattr(signal, name)]
GIVEN_BACK_MODES = ("echo", "icanon", "isig", "icrnl", "ixon")


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


def wait_with_usage(pid, seconds=10):
    """The exit status (negative: the signal that ended it) and the CPU
    seconds of pid, which must end within seconds."""
    deadline = time.monotonic() + seconds
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done == pid:
            code = -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)
            return code, usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.wait4(pid, 0)
            raise AssertionError(f"the run did not end within {seconds} s")
        time.sleep(0.02)


class FakeTerminal:
    """orvant on a new pseudo-terminal, its controlling terminal, whose master
    side the test holds: it reads what orvant sends and types the keys."""

    def __init__(self, folder, args, env=None, size=(25, 80), in_child=None):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", size[0], size[1], 0, 0))
        self.sent = b""
        environment = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        environment.update(env or {})
        for name in [k for k, v in environment.items() if v is None]:
            del environment[name]

        def child_setup():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if in_child:
                in_child()

        self.process = subprocess.Popen([BINARY, *args], cwd=folder.path, env=environment, stdin=self.slave,
                                        stdout=self.slave, stderr=subprocess.PIPE, start_new_session=True,
                                        preexec_fn=child_setup)

    def read_until(self, end, seconds=10):
        deadline = time.monotonic() + seconds
        while end not in self.sent:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError(f"no {end!r} in time; got {self.sent!r}")
            self.read_some()
        return self.sent

    def read_some(self):
        try:
            self.sent += os.read(self.master, 65536)
        except OSError as error:  # EIO once the slave side is closed everywhere
            if error.errno != errno.EIO:
                raise

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self, seconds=10, answer_query=False):
        """Waits for the end, reading meanwhile (and answering the cursor
        query if asked to and it comes); the exit status."""
        deadline = time.monotonic() + seconds
        answered = False
        while self.process.poll() is None and time.monotonic() < deadline:
            if select.select([self.master], [], [], 0.05)[0]:
                self.read_some()
            if answer_query and not answered and CURSOR_QUERY in self.sent:
                self.type(b"\x1b[5;1R")
                answered = True
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the run did not end within {seconds} s; sent {self.sent!r}")
        while select.select([self.master], [], [], 0)[0]:
            before = len(self.sent)
            self.read_some()
            if len(self.sent) == before:
                break
        return self.process.returncode

    def stderr(self):
        return self.process.stderr.read()

    def modes(self):
        lflag = termios.tcgetattr(self.slave)[3]
        iflag = termios.tcgetattr(self.slave)[0]
        return {"echo": bool(lflag & termios.ECHO), "icanon": bool(lflag & termios.ICANON),
                "isig": bool(lflag & termios.ISIG), "icrnl": bool(iflag & termios.ICRNL),
                "ixon": bool(iflag & termios.IXON)}

    def pending(self):
        """The bytes that wait in the terminal's input for the next program,
        read at once (the modes switched to take them without a line end)."""
        modes = termios.tcgetattr(self.slave)
        modes[3] &= ~termios.ICANON
        modes[6][termios.VMIN] = 0
        modes[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, modes)
        waiting = b""
        while chunk := os.read(self.slave, 4096):
            waiting += chunk
        return waiting

    def read_as_next_program(self, count):
        """What cat, run after orvant on the same terminal, reads of count bytes."""
        done = subprocess.run(["timeout", "10", "head", "-c", str(count)], stdin=self.slave,
                              stdout=subprocess.PIPE, check=False)
        return done.stdout

    def hang_up(self):
        """Closes the terminal's master side, as a closed window or a lost
        link does."""
        os.close(self.master)
        os.close(self.slave)
        self.master = self.slave = -1

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)


def answer_cursor_query(terminal, typed=b"", row=5, delay=0.0):
    """Plays the terminal's side of the cursor query: the keys typed before
    the reply, then the reply, delay seconds after the query."""
    terminal.read_until(CURSOR_QUERY)
    if typed:
        terminal.type(typed)
    if delay:
        time.sleep(delay)
    terminal.type(f"\x1b[{row};1R".encode())


def tiocsti_allowed():
    """Whether this system lets a program hand keys back to its terminal."""
    probe = ("import fcntl, os, termios\n"
             "fcntl.ioctl(0, termios.TIOCSCTTY, 0)\n"
             "fcntl.ioctl(0, termios.TIOCSTI, b'x')\n")
    master, slave = pty.openpty()
    try:
        done = subprocess.run(["/usr/bin/python3", "-c", probe], stdin=slave, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True, timeout=30)
        return done.returncode == 0
    finally:
        os.close(master)
        os.close(slave)


# The sequences that move or show the cursor and set the scrolling region.
CURSOR_SHOWN = re.compile(rb"\x1b\[\?25[lh]")
REGION_SET = re.compile(rb"\x1b\[(?:[0-9]+;[0-9]+)?r")


@unittest.skipIf(shutil.which("tmux") is None, "needs tmux")
class EndingSignals(unittest.TestCase):
    """Each ending signal at the question, in tmux: the modes, the cursor and
    the scrolling are given back, and then the signal ends the run."""

    def question_pane(self, folder):
        raw = folder.path / "raw.bin"

        def start(args):
            pane = Pane(folder, "ulimit -c 0\n" + run_script(args, 5))
            self.addCleanup(pane.close)
            pane.tmux("pipe-pane", "-o", f"cat > {shlex.quote(str(raw))}")
            return pane

        pane, path = question(folder, start)
        return pane, path, raw

    def finish(self, folder, pane):
        pane.wait_for((folder.path / "done").exists, "the run to end")
        return int((folder.path / "status").read_text())

    def test_every_ending_signal_gives_the_terminal_back(self):
        for number in ENDING_SIGNALS:
            with self.subTest(signal=signal_name(number)):
                folder = Folder()
                self.addCleanup(folder.close)
                pane, path, raw = self.question_pane(folder)
                self.assertFalse(pane.cursor()["visible"])
                os.kill(int((folder.path / "pid").read_text()), number)
                self.assertEqual(self.finish(folder, pane), 128 + number, "ended by the signal itself")
                self.assertEqual(path.read_bytes(), SAMPLE)
                modes = (folder.path / "stty.txt").read_text().split()
                for mode in GIVEN_BACK_MODES:
                    self.assertIn(mode, modes)
                cursor = pane.cursor()
                self.assertTrue(cursor["visible"])
                self.assertEqual(cursor["region"], (1, 25))
                pane.wait_for(lambda: CURSOR_SHOWN.findall(raw.read_bytes())[-1:] == [b"\x1b[?25h"],
                              "the cursor shown as the last cursor sequence")
                self.assertEqual(REGION_SET.findall(raw.read_bytes())[-1], b"\x1b[r")

    def test_sigpipe_and_sigxfsz_are_ignored(self):
        # A write that fails is reported by the tool; neither signal ends it.
        for number in (signal.SIGPIPE, signal.SIGXFSZ):
            with self.subTest(signal=signal_name(number)):
                folder = Folder()
                self.addCleanup(folder.close)
                pane, path, _ = self.question_pane(folder)
                os.kill(int((folder.path / "pid").read_text()), number)
                time.sleep(0.3)
                self.assertFalse((folder.path / "done").exists(), "the question still waits")
                pane.send("n")
                self.assertEqual(self.finish(folder, pane), 1)
                self.assertEqual(path.read_bytes(), SAMPLE)


class HangUp(unittest.TestCase):
    """The terminal hangs up while the question waits: the keys have ended,
    as redirected input that runs out, and the run ends without spinning."""

    def test_hang_up_at_the_question(self):
        def block_hup():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP})

        def ignore_hup():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        cases = [("SIGHUP as found", None, -signal.SIGHUP),
                 ("SIGHUP blocked", block_hup, 1),
                 ("SIGHUP ignored, as under nohup", ignore_hup, 1)]
        for what, in_child, status in cases:
            with self.subTest(what):
                folder = Folder()
                self.addCleanup(folder.close)
                path = folder.write("x.wad", SAMPLE)
                terminal = FakeTerminal(folder, ["x.wad", "e1m1", "map01"], in_child=in_child)
                self.addCleanup(terminal.close)
                answer_cursor_query(terminal)
                terminal.read_until(QUESTION_END)
                terminal.hang_up()
                code, cpu = wait_with_usage(terminal.process.pid)
                terminal.process.returncode = code
                self.assertEqual(code, status)
                self.assertLess(cpu, 0.5, "no spin after the hang-up")
                self.assertEqual(path.read_bytes(), SAMPLE)


class HeldLockOnATerminal(unittest.TestCase):
    """Another program holds the file's lock when the rename comes to write:
    the screen says so and offers a key to give up; a key typed after that
    line ends the run at once, with the trap's line and the file unchanged.
    The keys typed before it are no answer and reach the next program; the
    giving-up key does not."""

    def test_a_key_gives_up_the_wait(self):
        folder = Folder()
        self.addCleanup(folder.close)
        path = folder.write("x.wad", SAMPLE)
        holder = os.open(path, os.O_RDWR)
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX)
        terminal = FakeTerminal(folder, ["x.wad", "e1m1", "e1m5"])
        self.addCleanup(terminal.close)
        answer_cursor_query(terminal, typed=b"ab")
        terminal.read_until(b"(press any key to give up)")
        self.assertIn(b'orvant: "x.wad" is locked by another program; waiting', terminal.sent)
        self.assertIsNone(terminal.process.poll(), "the keys typed before the line did not give up")
        terminal.type(b"\x03")
        # The cause tells the key's end from the bound's.
        self.assertEqual(terminal.finish(seconds=60), 1)
        self.assertIn(b'Error: Cannot find PWAD "X.WAD"', terminal.sent.split(b"give up)")[1])
        self.assertNotIn(b"Changed to", terminal.sent)
        self.assertEqual(terminal.stderr(), b'orvant: cannot lock "x.wad": locked by another program; given up at a key\n')
        self.assertEqual(path.read_bytes(), SAMPLE)
        self.assertEqual(terminal.modes(), dict.fromkeys(GIVEN_BACK_MODES, True))
        if tiocsti_allowed():
            self.assertEqual(terminal.read_as_next_program(2), b"ab")
        self.assertEqual(terminal.pending(), b"", "the giving-up key is not handed back")


class TypedAhead(unittest.TestCase):
    """Keys typed while nothing asks for them: Ctrl+C stays a key, and keys
    the tool read but no question took go back to the terminal."""

    def start(self, args, typed=b"", delay=0.0, files=(("x.wad", SAMPLE),)):
        folder = Folder()
        self.addCleanup(folder.close)
        for name, data in files:
            folder.write(name, data)
        terminal = FakeTerminal(folder, args)
        self.addCleanup(terminal.close)
        answer_cursor_query(terminal, typed, delay=delay)
        return folder, terminal

    def assert_modes_given_back(self, terminal):
        self.assertEqual(terminal.modes(), dict.fromkeys(GIVEN_BACK_MODES, True))

    def test_ctrl_c_before_the_cursor_reply(self):
        _, terminal = self.start(["x.wad"], typed=b"\x03")
        self.assertEqual(terminal.finish(), 0)
        self.assertIn(b"E1M2", terminal.sent, "the listing is complete")
        self.assert_modes_given_back(terminal)

    def test_ctrl_c_during_a_long_listing(self):
        # The test reads nothing while it types, so the listing's output
        # fills the terminal and the tool waits in the middle of it.
        many = wadgen.level_wad([b"MAP%02d" % (i % 32 + 1) for i in range(2000)])
        _, terminal = self.start(["x.wad"], files=(("x.wad", many),))
        time.sleep(0.3)
        terminal.type(b"\x03")
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.sent.count(b"MAP"), 2000, "the listing is complete")
        self.assert_modes_given_back(terminal)
        self.assertEqual(terminal.pending(), b"\x03", "the Ctrl+C is left for the next program")

    def test_keys_typed_ahead_reach_the_next_program(self):
        if not tiocsti_allowed():
            self.skipTest("this system refuses TIOCSTI: keys read by the tool are dropped")
        typed = b"ls -l\x03\x1c\r"
        cases = [("a listing", ["x.wad"], typed, 0),
                 ("a rename without a question", ["x.wad", "e1m1", "e1m5"], typed, 0),
                 ("a missing file", ["nothing.wad"], typed, 1),
                 ("a question that takes one key", ["x.wad", "e1m1", "map01"], b"n" + typed, 1)]
        for what, args, keys, status in cases:
            with self.subTest(what):
                _, terminal = self.start(args, typed=keys)
                self.assertEqual(terminal.finish(), status)
                self.assert_modes_given_back(terminal)
                self.assertEqual(terminal.read_as_next_program(len(typed)), typed)
                self.assertEqual(terminal.pending(), b"")

    def test_keys_of_two_batches_go_back_in_the_order_typed(self):
        # ab typed before the cursor reply, which the tool reads with it; cd
        # once the screen shows that the reply was taken, while the tool is
        # held in the middle of a listing too long for the terminal to take
        # unread.
        if not tiocsti_allowed():
            self.skipTest("this system refuses TIOCSTI: keys read by the tool are dropped")
        many = b"PWAD" + b"\0E1M1" * 40000
        _, terminal = self.start(["x.wad"], typed=b"ab", files=(("x.wad", many),))
        terminal.read_until(b"Scanning")
        terminal.type(b"cd")
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.sent.count(b"E1M1"), 40000, "the listing is complete")
        self.assert_modes_given_back(terminal)
        self.assertEqual(terminal.read_as_next_program(4), b"abcd")
        self.assertEqual(terminal.pending(), b"")

    def test_cursor_reply_late(self):
        # Before the tool gives up on it, and after: either way nothing of
        # it is left in the terminal's input, and it is no key.
        for delay in (0.5, 1.5):
            with self.subTest(delay=delay):
                _, terminal = self.start(["x.wad", "e1m1", "map01"], delay=delay)
                terminal.read_until(QUESTION_END)
                time.sleep(0.6)
                self.assertIsNone(terminal.process.poll(), "the reply answers nothing")
                terminal.type(b"y")
                self.assertEqual(terminal.finish(), 0)
                self.assertIn(b"Changed to MAP01", terminal.sent)
                self.assert_modes_given_back(terminal)
                self.assertEqual(terminal.pending(), b"")

    def test_cursor_reply_late_after_a_listing(self):
        for delay in (0.5, 1.5):
            with self.subTest(delay=delay):
                _, terminal = self.start(["x.wad"], delay=delay)
                self.assertEqual(terminal.finish(), 0)
                time.sleep(0.2)
                self.assertEqual(terminal.pending(), b"")

    def test_cursor_reply_late_after_an_ending_signal(self):
        # SIGTERM while the reply is still awaited: the handler reads it out
        # of the terminal's input before the terminal is given back.
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write("x.wad", SAMPLE)
        terminal = FakeTerminal(folder, ["x.wad", "e1m1", "map01"])
        self.addCleanup(terminal.close)
        terminal.read_until(CURSOR_QUERY)
        terminal.read_until(QUESTION_END)
        terminal.process.send_signal(signal.SIGTERM)
        time.sleep(0.2)
        terminal.type(b"\x1b[5;1R")
        self.assertEqual(terminal.finish(), -signal.SIGTERM)
        self.assert_modes_given_back(terminal)
        self.assertEqual(terminal.pending(), b"")

    def test_terminal_that_never_answers(self):
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write("x.wad", SAMPLE)
        terminal = FakeTerminal(folder, ["x.wad"])
        self.addCleanup(terminal.close)
        self.assertEqual(terminal.finish(), 0)
        self.assertIn(b"E1M2", terminal.sent)
        self.assert_modes_given_back(terminal)


class TerminalSizes(unittest.TestCase):
    """A terminal that reports columns but no rows, rows but no columns, or
    neither: its size is unknown, and the screen is taken to be 80 x 25. A
    size that changes during the run (SIGWINCH) changes nothing of it."""

    def test_the_screen_of_an_unknown_size(self):
        for rows, columns in ((0, 40), (0, 80), (30, 0), (0, 0)):
            with self.subTest(rows=rows, columns=columns):
                folder = Folder()
                self.addCleanup(folder.close)
                folder.write("x.wad", SAMPLE)
                terminal = FakeTerminal(folder, ["x.wad"], size=(rows, columns))
                self.addCleanup(terminal.close)
                answer_cursor_query(terminal, row=5)
                self.assertEqual(terminal.finish(), 0)
                self.assertIn(b"\x1b[1;24r", terminal.sent, "rows 1 to 24 scroll")
                self.assertIn(b'\x1b[10;1HPWAD "X.WAD" contains level(s):', terminal.sent)
                self.assertTrue(terminal.sent.endswith(b"\x1b[12;33HE1M2\x1b[13;1H\x1b7\x1b[r\x1b8\x1b[?7h\x1b[?25h"))
                self.assertEqual(terminal.modes(), dict.fromkeys(GIVEN_BACK_MODES, True))

    def test_a_resize_during_a_long_listing(self):
        # The new size is set once the screen is taken ("Scanning" drawn),
        # and the test reads nothing more until then while the listing is far
        # longer than the terminal takes unread: the run is still in the
        # middle of it, whenever that is.
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write("x.wad", b"PWAD" + b"\0E1M1" * 40000)
        terminal = FakeTerminal(folder, ["x.wad"])
        self.addCleanup(terminal.close)
        answer_cursor_query(terminal)
        terminal.read_until(b"Scanning")
        fcntl.ioctl(terminal.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.sent.count(b"E1M1"), 40000, "the listing is complete")
        self.assertEqual(terminal.sent.count(b"\x1b[?25h"), 1, "the cursor shown once")
        self.assertTrue(terminal.sent.endswith(b"\x1b7\x1b[r\x1b8\x1b[?7h\x1b[?25h"),
                        "the terminal given back at the end alone")
        self.assertEqual(terminal.modes(), dict.fromkeys(GIVEN_BACK_MODES, True))


@unittest.skipIf(shutil.which("tmux") is None, "needs tmux")
class ListForScriptsOnATerminal(unittest.TestCase):
    """orvant --list with a terminal as standard input, output and error: the
    level lines alone reach it, byte for byte (the terminal's own output
    processing and echo switched off, so that it shows exactly what was
    sent), no query and no sequence; its modes are as they were, and the keys
    typed ahead wait for the next program."""

    def test_the_lines_alone_and_the_terminal_untouched(self):
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write("x.wad", SAMPLE)
        folder.write("y.wad", wadgen.level_wad([b"MAP02"]))
        for args, expected in ((["x.wad"], b"E1M3\nE1M1\nE1M2\n"),
                               (["x.wad", "missing.wad", "y.wad"], b"x.wad:E1M3\nx.wad:E1M1\nx.wad:E1M2\ny.wad:MAP02\n")):
            with self.subTest(args=args):
                terminal = FakeTerminal(folder, ["--list", *args])
                self.addCleanup(terminal.close)
                modes = termios.tcgetattr(terminal.slave)
                modes[1] &= ~termios.OPOST
                modes[3] &= ~termios.ECHO  # the keys typed ahead stay off the screen
                termios.tcsetattr(terminal.slave, termios.TCSANOW, modes)
                terminal.type(b"ab")
                status = terminal.finish()
                self.assertEqual(terminal.sent, expected)
                self.assertEqual(status, 0 if len(args) == 1 else 1)
                self.assertEqual(termios.tcgetattr(terminal.slave), modes)
                self.assertEqual(terminal.pending(), b"ab")


class OddTerminals(unittest.TestCase):
    """A terminal the run does not own, or one that takes no sequences: plain
    lines of glyphs, and no query."""

    def pane(self, script, folder):
        pane = Pane(folder, script)
        self.addCleanup(pane.close)
        raw = folder.path / "raw.bin"
        pane.tmux("pipe-pane", "-o", f"cat > {shlex.quote(str(raw))}")
        pane.wait_for(raw.exists, "the pane's output recorded")
        (folder.path / "go").touch()
        return pane, raw

    def test_dumb_terminals_get_lines_of_glyphs(self):
        names = [b"MAP\x1bc", b"E1M1"]
        wad = wadgen.wad_bytes([lump for name in names for lump in wadgen.level_lumps(name)])
        for env in ("env TERM=dumb", "env -u TERM"):
            with self.subTest(env=env):
                folder = Folder()
                self.addCleanup(folder.close)
                path = folder.write("x.wad", wad)
                script = f"""while [ ! -e go ]; do sleep 0.05; done
{env} {shlex.quote(BINARY)} x.wad
{env} {shlex.quote(BINARY)} x.wad e1m1 map01
echo $? > status
stty -a > stty.txt
: > done
exec sleep 600
"""
                pane, raw = self.pane(script, folder)
                pane.wait_for(lambda: raw.read_bytes().endswith(b"[Y/N]\r\r\n"), "the question")
                pane.send("y")
                pane.wait_for((folder.path / "done").exists, "the run to end")
                self.assertEqual(int((folder.path / "status").read_text()), 0)
                self.assertIn(b"\0MAP01", path.read_bytes())
                sent = raw.read_bytes()
                self.assertNotIn(b"\x1b", sent, "no sequence and no query")
                self.assertIn("MAP\u2190c".encode(), sent, "ESC shows as its glyph")
                self.assertTrue(sent.endswith(b"Changed to MAP01\r\r\n"))
                modes = (folder.path / "stty.txt").read_text().split()
                for mode in GIVEN_BACK_MODES:
                    self.assertIn(mode, modes)

    def test_started_in_the_background(self):
        # The shell runs the tool as a background job (set -m): a listing
        # runs to its end there; a rename stops at the question, and the
        # shell brings it to the foreground once "go2" exists.
        wait_for_job = {False: "wait $!", True: """until jobs -l > jobs.txt && grep -q Stopped jobs.txt; do sleep 0.05; done
stty -a > background.txt
: > background
while [ ! -e go2 ]; do sleep 0.05; done
fg > /dev/null"""}
        for args, stops in ((["x.wad"], False), (["x.wad", "e1m1", "map01"], True)):
            with self.subTest(args=args):
                folder = Folder()
                self.addCleanup(folder.close)
                path = folder.write("x.wad", SAMPLE)
                command = " ".join(shlex.quote(a) for a in [BINARY, *args])
                script = f"""while [ ! -e go ]; do sleep 0.05; done
exec 2>/dev/null
set -m
stty -a > before.txt
{command} &
{wait_for_job[stops]}
echo $? > status
stty -a > stty.txt
: > done
exec sleep 600
"""
                pane, raw = self.pane(script, folder)
                before = (folder.path / "before.txt")
                if stops:
                    pane.wait_for((folder.path / "background").exists, "the stop at the question")
                    self.assertEqual((folder.path / "background.txt").read_text(), before.read_text(),
                                     "the terminal's modes untouched in the background")
                    self.assertTrue(raw.read_bytes().endswith(b"[Y/N]\r\r\n"))
                    self.assertNotIn(b"\x1b", raw.read_bytes(), "no sequence and no query from the background")
                    (folder.path / "go2").touch()
                    pane.wait_for(lambda: not pane_modes(pane)["echo"], "the keys taken in the foreground")
                    pane.send("y")
                pane.wait_for((folder.path / "done").exists, "the run to end")
                self.assertEqual(int((folder.path / "status").read_text()), 0)
                if stops:
                    self.assertIn(b"\0MAP01", path.read_bytes())
                    self.assertTrue(raw.read_bytes().endswith(b"Changed to MAP01\r\r\n"))
                else:
                    self.assertNotIn(b"\x1b", raw.read_bytes(), "no sequence and no query from the background")
                    self.assertIn(b"E1M2\r\r\n", raw.read_bytes())
                modes = (folder.path / "stty.txt").read_text().split()
                for mode in GIVEN_BACK_MODES:
                    self.assertIn(mode, modes)


def pane_modes(pane):
    """The modes of the pane's terminal, as the program in it has set them."""
    fd = os.open(pane.tmux("display-message", "-p", "#{pane_tty}").strip(), os.O_RDWR | os.O_NOCTTY)
    try:
        lflag = termios.tcgetattr(fd)[3]
    finally:
        os.close(fd)
    return {"echo": bool(lflag & termios.ECHO), "icanon": bool(lflag & termios.ICANON)}


def address_space_limit(kib):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
    return limit


@unittest.skipIf(sanitized(), "an AddressSanitizer build cannot run under a limit of address space")
class MemoryLimits(unittest.TestCase):
    """A terminal that claims 65535 x 65535 cells, and memory running out:
    never an abort, and the terminal given back."""

    def folder_with(self, name, data):
        folder = Folder()
        self.addCleanup(folder.close)
        folder.write(name, data)
        return folder

    def address_space_in_use(self):
        """What orvant's address space holds while the question waits: its
        program, libraries, stack and buffers."""
        folder = self.folder_with("x.wad", SAMPLE)
        waiting = subprocess.Popen([BINARY, "x.wad", "e1m1", "map01"], cwd=folder.path, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            while QUESTION_END not in os.read(waiting.stdout.fileno(), 4096):
                pass
            status = pathlib.Path(f"/proc/{waiting.pid}/status").read_text()
            return int(re.search(r"VmPeak:\s+([0-9]+) kB", status).group(1))
        finally:
            waiting.kill()
            waiting.communicate()

    def test_huge_window_under_a_memory_limit(self):
        for args, keys, last_line in ((["x.wad"], b"", b"\r\nE1M2\r\r\n"),
                                      (["x.wad", "e1m1", "map01"], b"y", b"\r\nChanged to MAP01\r\r\n")):
            with self.subTest(args=args):
                folder = self.folder_with("x.wad", SAMPLE)
                terminal = FakeTerminal(folder, args, size=(65535, 65535), in_child=address_space_limit(1_000_000))
                self.addCleanup(terminal.close)
                if keys:
                    terminal.read_until(QUESTION_END)
                    terminal.type(keys)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual(terminal.stderr(), b"")
                self.assertNotIn(b"\x1b", terminal.sent, "lines of glyphs, no query")
                self.assertTrue(terminal.sent.endswith(last_line), terminal.sent[-200:])

    def test_memory_running_out(self):
        # Half a MiB more than the question needs (and the arguments on the
        # stack): too little for a copy of a command line of a MiB before
        # the trap is armed, or for two million level names once it is.
        in_use = self.address_space_in_use()
        long_words = ["x.wad"] + ["a" * 120_000] * 8
        many = b"PWAD" + bytes(8) + b"\0MAP01" * 2_000_000
        cases = [("a command line of a MiB", long_words, 1024, b"", b"orvant: out of memory\n"),
                 # The trap's line, and its cause on standard error.
                 ("two million levels", ["x.wad"], 0, b'Error: Cannot find PWAD "X.WAD"\r\n',
                  b"orvant: out of memory\n")]
        for what, args, on_stack, last_line, error in cases:
            for on_terminal in (False, True):
                with self.subTest(what, on_terminal=on_terminal):
                    folder = self.folder_with("x.wad", many)
                    limit = address_space_limit(in_use + on_stack + 512)
                    if on_terminal:
                        terminal = FakeTerminal(folder, args, in_child=limit)
                        self.addCleanup(terminal.close)
                        # Copying the arguments may fail before the terminal
                        # is taken: the query then never comes.
                        status = terminal.finish(answer_query=True)
                        out, err = terminal.sent, terminal.stderr()
                        self.assertEqual(terminal.modes(), dict.fromkeys(GIVEN_BACK_MODES, True))
                        if CURSOR_QUERY in out:
                            self.assertTrue(out.endswith(b"\x1b[?25h"), "the cursor shown again")
                    else:
                        done = subprocess.run([BINARY, *args], cwd=folder.path, stdin=subprocess.DEVNULL,
                                              capture_output=True, preexec_fn=limit, timeout=60)
                        status, out, err = done.returncode, done.stdout, done.stderr
                        self.assertTrue(out.endswith(last_line), out[-200:])
                    self.assertEqual(status, 1)
                    self.assertEqual(err, error)


if __name__ == "__main__":
    unittest.main()
