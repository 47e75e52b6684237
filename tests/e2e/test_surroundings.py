"""orvant end to end under hostile surroundings: standard descriptors closed
at start, the PWAD changed by another program while the question waits, and
standard input handed over without blocking. In each, the PWAD is compared
byte for byte afterwards."""
import os
import pty
import select
import subprocess
import termios
import time
import unittest

from orvant_run import BANNER, COMMAND, ERROR_LINE_END, SAMPLE, SAMPLE_MARKER, FolderTest, fault_environment, lines, question, wadgen

SCANNING = lines(b"Scanning")
LISTING = BANNER + SCANNING + lines(b"", b'PWAD "X.WAD" contains level(s):', b"E1M3", b"E1M1", b"E1M2")
ORIGINAL = BANNER + SCANNING + lines(b"", b"Original levelE1M1")
QUESTION = question()
TRAP = lines(b'Error: Cannot find PWAD "X.WAD"')
GL_SAMPLE = wadgen.wad_bytes(wadgen.gl_level_lumps(b"E1M1"))
GL_MARKER = GL_SAMPLE.index(b"GL_E1M1\0")
MAP_SAMPLE = wadgen.level_wad([b"MAP03", b"MAP01", b"MAP02"])
MAP_MARKER = MAP_SAMPLE.index(b"MAP01\0")
MAP_QUESTION = question(oldmap=b"MAP01", newmap=b"E1M1")
SWAP_SAMPLE = wadgen.level_wad([b"E1M1", b"MAP01"])
SWAP_QUESTION = BANNER + SCANNING + lines(b"", b"Original levels E1M1 MAP01", b"", b'Warning: "X.WAD" is a DOOM PWAD,',
                                          b"         are you sure you want to change it to MAP01? [Y/N]")


def changed(data, offset, new_bytes):
    return data[:offset] + new_bytes + data[offset + len(new_bytes):]


def read_until(stream, end, seconds=20):
    """What the running tool has written to stream, up to and with end."""
    got = b""
    deadline = time.monotonic() + seconds
    while not got.endswith(end):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise AssertionError(f"no {end!r} in time; got {got!r}")
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            raise AssertionError(f"output ended before {end!r}; got {got!r}")
        got += chunk
    return got


class Surroundings(FolderTest):
    def setUp(self):
        super().setUp()
        self.path = self.folder.write("x.wad", SAMPLE)


class ClosedStandardDescriptors(Surroundings):
    """Each of 0, 1, 2 closed at start, alone and all three: the PWAD must
    never take one of their numbers and receive the tool's output."""

    # Output is handed on in pieces of 64 KiB, so a listing of this many
    # names reaches its descriptor while the PWAD is still open.
    MANY = b"PWAD" + b"\0E1M1" * 12000
    RUNS = [
        # PWAD, args, input, status, output, PWAD afterwards
        (SAMPLE, ["x.wad"], b"", 0, LISTING, SAMPLE),
        (MANY, ["x.wad"], b"", 0,
         BANNER + SCANNING + lines(b"", b'PWAD "X.WAD" contains level(s):', *[b"E1M1"] * 12000), MANY),
        (SAMPLE, ["x.wad", "e1m1", "e2m7"], b"", 0, ORIGINAL + lines(b"Changed to E2M7"),
         changed(SAMPLE, SAMPLE_MARKER, b"E2M7")),
        (SAMPLE, ["x.wad", "e1m1", "map01"], b"n", 1, QUESTION, SAMPLE),
    ]
    CLOSED = [(0,), (1,), (2,), (0, 1, 2)]

    def run_closed(self, closed, args, stdin):
        redirections = " ".join(f"{fd}<&-" if fd == 0 else f"{fd}>&-" for fd in closed)
        return subprocess.run(["sh", "-c", f'exec "$@" {redirections}', "sh", *COMMAND, *args],
                              input=stdin, cwd=self.folder.path, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)

    def test_closed_descriptors_never_reach_the_pwad(self):
        for closed in self.CLOSED:
            for data, args, stdin, status, output, after in self.RUNS:
                with self.subTest(closed=closed, args=args, size=len(data)):
                    self.path.write_bytes(data)
                    done = self.run_closed(closed, args, stdin)
                    self.assertEqual(self.path.read_bytes(), after)
                    self.assertEqual(done.returncode, status)
                    self.assertEqual(done.stdout, b"" if 1 in closed else output)
                    self.assertEqual(done.stderr, b"")
                    self.assertEqual(self.folder.listing(), ["x.wad"])


class FileChangedWhileTheQuestionWaits(Surroundings):
    """The answer y comes only after another program has changed the file; the
    tool then writes nothing, neither at the path nor in the file it opened."""

    def rewrite(self):
        self.path.write_bytes(changed(SAMPLE, SAMPLE_MARKER, b"E3M3"))

    def rewrite_in_place(self):
        with open(self.path, "r+b") as f:
            f.seek(SAMPLE_MARKER - 1)
            f.write(b"X")

    def truncate(self):
        os.truncate(self.path, SAMPLE_MARKER + 2)

    def rename_over(self):
        other = self.folder.write("other.wad", SAMPLE)
        os.rename(other, self.path)

    def unlink(self):
        os.unlink(self.path)

    def rewrite_gl_marker(self):
        with open(self.path, "r+b") as f:
            f.seek(GL_MARKER + 3)
            f.write(b"E2")

    def renumber(self, offset, digit):
        """A change of one number byte alone: the prefix stays, the level is
        another (E1M1 turned into E1M2)."""
        def change():
            with open(self.path, "r+b") as f:
                f.seek(offset)
                f.write(digit)
        return change

    def test_any_change_stops_the_write(self):
        episode = (SAMPLE, ["x.wad", "e1m1", "map01"], QUESTION)
        map_run = (MAP_SAMPLE, ["x.wad", "map01", "e1m1"], MAP_QUESTION)
        swap_run = (SWAP_SAMPLE, ["--swap", "x.wad", "e1m1", "map01"], SWAP_QUESTION)
        cases = [(change.__name__, episode, change) for change in
                 (self.rewrite_in_place, self.rewrite, self.truncate, self.rename_over, self.unlink)]
        cases += [
            ("rewrite_gl_marker", (GL_SAMPLE, *episode[1:]), self.rewrite_gl_marker),
            ("number byte", episode, self.renumber(SAMPLE_MARKER + 3, b"2")),
            ("first of two number bytes", map_run, self.renumber(MAP_MARKER + 3, b"1")),
            ("second of two number bytes", map_run, self.renumber(MAP_MARKER + 4, b"2")),
            # A swap across games asks too, and checks both its levels again.
            ("the swap's first level", swap_run, self.renumber(SWAP_SAMPLE.index(b"E1M1\0") + 3, b"2")),
            ("the swap's second level", swap_run, self.renumber(SWAP_SAMPLE.index(b"MAP01\0") + 4, b"2")),
        ]
        for what, (data, args, question), change in cases:
            with self.subTest(change=what):
                self.path.write_bytes(data)
                kept = self.folder.path / "opened.wad"
                if kept.exists():
                    kept.unlink()
                os.link(self.path, kept)  # the file the tool opens, whatever the path names later
                proc = subprocess.Popen([*COMMAND, *args], cwd=self.folder.path,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                self.addCleanup(proc.kill)
                out = read_until(proc.stdout, b"? [Y/N]\r\n")
                change()
                at_path = self.path.read_bytes() if self.path.exists() else None
                opened = kept.read_bytes()
                proc.stdin.write(b"y")
                proc.stdin.close()
                out += proc.stdout.read()
                self.assertEqual(proc.wait(timeout=60), 1)
                proc.stdout.close()
                self.assertEqual(out, question + TRAP)
                self.assertEqual(self.path.read_bytes() if self.path.exists() else None, at_path)
                self.assertEqual(kept.read_bytes(), opened)

    def test_a_swap_checks_its_four_names_again(self):
        # Each of the two markers and the two GL markers renamed by another
        # program while the question waits: the swap writes none of them.
        data = wadgen.wad_bytes(wadgen.gl_level_lumps(b"E1M1") + wadgen.gl_level_lumps(b"MAP01", 1))
        swap_question = BANNER + SCANNING + lines(
            b"", b"Original levels E1M1 MAP01", b"", b'Warning: "X.WAD" is a DOOM PWAD,',
            b"         are you sure you want to change it to MAP01? [Y/N]")
        cases = [(b"E1M1", b"E1M9", b"level"), (b"MAP01", b"MAP09", b"level"),
                 (b"GL_E1M1", b"GL_E1M9", b"GL"), (b"GL_MAP01", b"GL_MAP09", b"GL")]
        for old, new, which in cases:
            with self.subTest(renamed=old):
                self.path.write_bytes(data)
                proc = subprocess.Popen([*COMMAND, "--swap", "x.wad", "e1m1", "map01"], cwd=self.folder.path,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(proc.kill)
                out = read_until(proc.stdout, b"? [Y/N]\r\n")
                after = changed(data, data.index(old.ljust(8, b"\0")), new)
                self.path.write_bytes(after)
                proc.stdin.write(b"y")
                proc.stdin.close()
                out += proc.stdout.read()
                err = proc.stderr.read()
                proc.stdout.close()
                proc.stderr.close()
                self.assertEqual((out, err, proc.wait(timeout=60)),
                                 (swap_question + TRAP, b"orvant: the " + which + b' marker in "x.wad" changed since the scan'
                                  + ERROR_LINE_END, 1))
                self.assertEqual(self.path.read_bytes(), after)

    def test_unchanged_file_is_written(self):
        proc = subprocess.Popen([*COMMAND, "x.wad", "e1m1", "map01"], cwd=self.folder.path,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(proc.kill)
        read_until(proc.stdout, b"? [Y/N]\r\n")
        proc.stdin.write(b"y")
        proc.stdin.close()
        self.assertEqual(proc.stdout.read(), lines(b"Changed to MAP01"))
        proc.stdout.close()
        self.assertEqual(proc.wait(timeout=60), 0)
        self.assertEqual(self.path.read_bytes(), changed(SAMPLE, SAMPLE_MARKER, b"MAP01"))


class QuestionOnTheKeysTerminal(Surroundings):
    """Keys from a terminal, standard output and error redirected: the
    question's lines are shown on that terminal before the key is taken, as
    well as going to standard output."""

    def test_question_is_seen_where_the_key_is_typed(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        modes = termios.tcgetattr(slave)
        modes[1] &= ~termios.OPOST  # the bytes as the tool sends them, CR LF and all
        termios.tcsetattr(slave, termios.TCSANOW, modes)
        out_path = self.folder.path / "log.txt"
        with open(out_path, "wb") as log:
            proc = subprocess.Popen([*COMMAND, "x.wad", "e1m1", "map01"], cwd=self.folder.path, stdin=slave,
                                    stdout=log, stderr=subprocess.PIPE)
        os.close(slave)
        self.addCleanup(proc.kill)
        shown = read_until(os.fdopen(os.dup(master), "rb", buffering=0), b"? [Y/N]\r\n")
        self.assertEqual(shown, lines(b"", b'Warning: "X.WAD" is a DOOM PWAD,',
                                      b"         are you sure you want to change it to MAP01? [Y/N]"))
        os.write(master, b"y")
        self.assertEqual(proc.wait(timeout=60), 0)
        self.assertEqual(proc.stderr.read(), b"")
        proc.stderr.close()
        self.assertEqual(out_path.read_bytes(), QUESTION + lines(b"Changed to MAP01"))
        self.assertEqual(self.path.read_bytes(), changed(SAMPLE, SAMPLE_MARKER, b"MAP01"))

    def test_question_that_cannot_be_shown_takes_no_key(self):
        # The terminal's writes fail; its y typed ahead answers nothing and is
        # left for the next program.
        env = fault_environment("failing_terminal_writes")
        if env is None:
            self.skipTest("needs a POSIX binary and the failing_terminal_writes library of the tests' build")
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        os.write(master, b"y")
        out_path = self.folder.path / "log.txt"
        with open(out_path, "wb") as log:
            done = subprocess.run([*COMMAND, "x.wad", "e1m1", "map01"], cwd=self.folder.path, env=env, stdin=slave,
                                  stdout=log, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"orvant: cannot show the question on the terminal: Input/output error\n"))
        self.assertTrue(QUESTION.startswith(out_path.read_bytes()), "no line but the question's own")
        self.assertEqual(self.path.read_bytes(), SAMPLE)
        self.assertEqual(waiting_input(slave), b"y")

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_that_fails_ends_the_run_before_a_key(self):
        # Output to a full device: the run ends at once, without waiting for a
        # key, and a key typed ahead is left for the next program.
        for typed in (b"", b"y"):
            with self.subTest(typed=typed):
                master, slave = pty.openpty()
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, slave)
                os.write(master, typed)
                with open("/dev/full", "wb") as full:
                    done = subprocess.run([*COMMAND, "x.wad", "e1m1", "map01"], cwd=self.folder.path, stdin=slave,
                                          stdout=full, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual((done.returncode, done.stderr),
                                 (1, b"orvant: cannot write standard output: No space left on device\n"))
                self.assertEqual(self.path.read_bytes(), SAMPLE)
                self.assertEqual(waiting_input(slave), typed)


def waiting_input(terminal):
    """The bytes that wait in a terminal's input, read at once (the modes
    switched to take them without a line end)."""
    modes = termios.tcgetattr(terminal)
    modes[3] &= ~termios.ICANON
    modes[6][termios.VMIN] = 0
    modes[6][termios.VTIME] = 0
    termios.tcsetattr(terminal, termios.TCSANOW, modes)
    waiting = b""
    while chunk := os.read(terminal, 4096):
        waiting += chunk
    return waiting


class NonBlockingInput(Surroundings):
    """Standard input handed over with O_NONBLOCK: no data yet is no answer
    yet, and only the real end of the input is."""

    def answer_late(self, answer):
        reader, writer = os.pipe()
        os.set_blocking(reader, False)
        proc = subprocess.Popen([*COMMAND, "x.wad", "e1m1", "map01"], cwd=self.folder.path,
                                stdin=reader, stdout=subprocess.PIPE)
        self.addCleanup(proc.kill)
        os.close(reader)
        time.sleep(0.5)
        os.write(writer, answer)
        os.close(writer)
        out = proc.stdout.read()
        proc.stdout.close()
        return out, proc.wait(timeout=60)

    def test_answer_after_a_delay(self):
        cases = [
            (b"y", QUESTION + lines(b"Changed to MAP01"), 0, changed(SAMPLE, SAMPLE_MARKER, b"MAP01")),
            (b"", QUESTION, 1, SAMPLE),
        ]
        for answer, output, status, after in cases:
            with self.subTest(answer=answer):
                self.path.write_bytes(SAMPLE)
                self.assertEqual(self.answer_late(answer), (output, status))
                self.assertEqual(self.path.read_bytes(), after)


if __name__ == "__main__":
    unittest.main()
