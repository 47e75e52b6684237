"""orvant end to end where the rename's write meets trouble: a file size limit
or a full file system that lets the file grow by none of its bytes, writes
and syncs that fail so that the old bytes cannot be put back, a second run
renaming the same marker at the same moment, and another program holding
the file locked, briefly or past the wait's bound. The PWAD is compared
byte for byte afterwards: it holds its old name or one whole new one, never
a part."""
import fcntl
import os
import resource
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from orvant_run import (BANNER, COMMAND, ERROR_LINE_END, SAMPLE, SAMPLE_MARKER, Folder, FolderTest, fault_environment,
                        gl_left_alone, is_one_cause, lines, question, sanitized, wadgen)
from test_surroundings import ORIGINAL, QUESTION, TRAP, changed, read_until

UNDER_WINE = os.path.basename(COMMAND[0]) == "wine"
# One page long, its one marker's name ending at its very end: renamed to
# MAP01, the file must grow by one byte.
GROWING = b"PWAD" + bytes(4096 - 9) + b"\0E1M1"
GROWN = GROWING[:-4] + b"MAP01"


def rename(folder, name, args, stdin=b"y", preexec_fn=None, cause=None):
    """Runs the rename; returns (stdout, status). cause: the line standard
    error must hold (checked on POSIX only: wine's words are its own); None
    for an empty standard error."""
    done = subprocess.run([*COMMAND, name, *args], input=stdin, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60, preexec_fn=preexec_fn)
    if cause is None:
        assert done.stderr == b"", done.stderr
    else:
        assert is_one_cause(done.stderr), done.stderr
        assert UNDER_WINE or done.stderr.endswith(cause + ERROR_LINE_END), done.stderr
    return done.stdout, done.returncode


class GrowingWrite(FolderTest):
    """The one rename that makes the file longer, where the file cannot grow:
    the old name stays whole, and the run ends with the trap's line."""

    @unittest.skipIf(UNDER_WINE, "wine ends on the size limit's signal before orvant.exe can ignore it")
    def test_file_size_limit(self):
        path = self.folder.write("g.wad", GROWING)
        cases = [
            # the limit on the size of a file written, in bytes; output; status; cause; file
            (len(GROWING), question(b"G.WAD") + TRAP.replace(b"X.WAD", b"G.WAD"), 1,
             b'orvant: cannot write "g.wad": File too large', GROWING),
            (len(GROWING) + 1, question(b"G.WAD") + lines(b"Changed to MAP01"), 0,
             gl_left_alone(b"g.wad", b"E1M1").removesuffix(ERROR_LINE_END), GROWN),
        ]
        for limit, output, status, cause, after in cases:
            with self.subTest(limit=limit):
                path.write_bytes(GROWING)

                def limited(limit=limit):
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                self.assertEqual(rename(self.folder.path, "g.wad", ["e1m1", "map01"], preexec_fn=limited,
                                        cause=cause),
                                 (output, status))
                self.assertEqual(path.read_bytes(), after)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("mount"), "needs root to mount a small tmpfs")
    def test_full_file_system(self):
        disk = tempfile.mkdtemp(prefix="orvant-full-")
        self.addCleanup(os.rmdir, disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(subprocess.run, ["umount", disk], check=True)
        path = os.path.join(disk, "g.wad")
        with open(path, "wb") as f:
            f.write(GROWING)
        filler = os.path.join(disk, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, bytes(4096)) > 0:
                pass
        except OSError:
            pass
        os.close(fd)
        trap = TRAP.replace(b"X.WAD", b"G.WAD")
        self.assertEqual(rename(disk, "g.wad", ["e1m1", "map01"],
                                cause=b'orvant: cannot write "g.wad": No space left on device'),
                         (question(b"G.WAD") + trap, 1))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), GROWING)
        os.unlink(filler)
        self.assertEqual(rename(disk, "g.wad", ["e1m1", "map01"],
                                cause=gl_left_alone(b"g.wad", b"E1M1").removesuffix(ERROR_LINE_END)),
                         (question(b"G.WAD") + lines(b"Changed to MAP01"), 0), "with room, it grows")
        with open(path, "rb") as f:
            self.assertEqual(f.read(), GROWN)


class GlMarkerWrite(FolderTest):
    """A GL-noded level: the marker's entry, then its GL marker's further into
    the file. A size limit that lets the marker's write through and refuses
    the GL marker's leaves both old names; one past the GL marker lets both."""

    GL_SAMPLE = wadgen.wad_bytes(wadgen.gl_level_lumps(b"E1M1"))
    MARKER = GL_SAMPLE.index(b"E1M1\0\0\0\0")
    GL_MARKER = GL_SAMPLE.index(b"GL_E1M1\0")

    @unittest.skipIf(UNDER_WINE, "wine ends on the size limit's signal before orvant.exe can ignore it")
    def test_refused_gl_write_puts_the_marker_back(self):
        path = self.folder.write("g.wad", self.GL_SAMPLE)
        both = changed(changed(self.GL_SAMPLE, self.MARKER, b"E2M7"), self.GL_MARKER, b"GL_E2M7\0")
        cases = [
            (self.GL_MARKER, ORIGINAL + TRAP.replace(b"X.WAD", b"G.WAD"), 1,
             b'orvant: cannot write "g.wad": File too large', self.GL_SAMPLE),
            (self.GL_MARKER + 8, ORIGINAL + lines(b"Changed to E2M7"), 0, None, both),
        ]
        self.assertLess(self.MARKER + 4, self.GL_MARKER)
        for limit, output, status, cause, after in cases:
            with self.subTest(limit=limit):
                path.write_bytes(self.GL_SAMPLE)

                def limited(limit=limit):
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                self.assertEqual(rename(self.folder.path, "g.wad", ["e1m1", "e2m7"], preexec_fn=limited,
                                        cause=cause), (output, status))
                self.assertEqual(path.read_bytes(), after)


class SwapWrite(FolderTest):
    """A swap of two GL-noded levels writes four names in file order: MAP01's
    marker, MAP02's marker, then the GL markers of MAP01 and of MAP02. A size
    limit at any of those names lets the writes before it through and refuses
    it: every name written is put back, and the file is as it was."""

    DATA = wadgen.wad_bytes(wadgen.gl_level_lumps(b"MAP01", 1) + wadgen.gl_level_lumps(b"MAP02", 2))
    SWAPS = ((b"MAP01", b"MAP02"), (b"MAP02", b"MAP01"), (b"GL_MAP01", b"GL_MAP02"), (b"GL_MAP02", b"GL_MAP01"))

    @unittest.skipIf(UNDER_WINE, "wine ends on the size limit's signal before orvant.exe can ignore it")
    def test_a_refused_name_puts_back_every_name_before_it(self):
        path = self.folder.write("s.wad", self.DATA)
        names = [(self.DATA.index(old.ljust(8, b"\0")), new) for old, new in self.SWAPS]
        swapped = self.DATA
        for offset, name in names:
            swapped = changed(swapped, offset, name.ljust(8, b"\0"))
        original = BANNER + lines(b"Scanning", b"", b"Original levels MAP01 MAP02")
        refused = original + TRAP.replace(b"X.WAD", b"S.WAD")
        cause = b'orvant: cannot write "s.wad": File too large'
        cases = [(offset, refused, 1, cause, self.DATA) for offset, _ in sorted(names)]
        cases.append((len(self.DATA), original + lines(b"Swapped to MAP02 MAP01"), 0, None, swapped))
        for limit, output, status, cause, after in cases:
            with self.subTest(limit=limit):
                path.write_bytes(self.DATA)

                def limited(limit=limit):
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                self.assertEqual(rename(self.folder.path, "--swap", ["s.wad", "map01", "map02"], preexec_fn=limited,
                                        cause=cause), (output, status))
                self.assertEqual(path.read_bytes(), after)


@unittest.skipIf(fault_environment("failing_sync") is None,
                 "needs a POSIX binary and the failing_sync library of the tests' build")
class FailedSync(unittest.TestCase):
    """The bytes are written but the sync fails: the old bytes are put back
    (and the old length, after the growing write), and the run ends with the
    trap's line. The bytes put back are those the file held: an entry E1M10
    holds a marker of E1M1 to the scan, and MAP01 written over it covers its
    last byte, which no name found by the scan holds."""

    def test_old_bytes_put_back(self):
        folder = Folder()
        self.addCleanup(folder.close)
        env = fault_environment("failing_sync")
        e1m10 = wadgen.wad_bytes(wadgen.level_lumps(b"E1M10"))
        swap = wadgen.wad_bytes(wadgen.level_lumps(b"E1M10") + wadgen.level_lumps(b"MAP01", 1))
        swap_question = BANNER + lines(b"Scanning", b"", b"Original levels E1M1 MAP01", b"",
                                       b'Warning: "X.WAD" is a DOOM PWAD,',
                                       b"         are you sure you want to change it to MAP01? [Y/N]")
        cases = [
            (SAMPLE, ["x.wad", "e1m1", "e1m2"], b"", BANNER + lines(b"Scanning", b"", b"Original levelE1M1")),
            (GROWING, ["x.wad", "e1m1", "map01"], b"y", question(b"X.WAD")),
            (e1m10, ["x.wad", "e1m1", "map01"], b"y", question(b"X.WAD")),
            (swap, ["--swap", "x.wad", "e1m1", "map01"], b"y", swap_question),
        ]
        for data, args, stdin, before_trap in cases:
            with self.subTest(args=args, size=len(data)):
                path = folder.write("x.wad", data)
                done = subprocess.run([*COMMAND, *args], input=stdin, cwd=folder.path, env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.stdout, done.returncode), (before_trap + TRAP, 1))
                self.assertEqual(done.stderr, b'orvant: cannot write "x.wad": Input/output error\n')
                self.assertEqual(path.read_bytes(), data)


@unittest.skipIf(fault_environment("memory_gone_after_sync") is None or sanitized(),
                 "needs a POSIX binary without AddressSanitizer, which owns malloc, and the "
                 "memory_gone_after_sync library of the tests' build")
class MemoryGoneAfterTheWrite(unittest.TestCase):
    """Memory runs out once the names are written and synced: the rename or
    swap is made, so the run succeeds still; standard error says what ran
    out, and no trap line tells a failure."""

    def test_the_change_made_stays_a_success(self):
        folder = Folder()
        self.addCleanup(folder.close)
        env = fault_environment("memory_gone_after_sync")
        swap = wadgen.level_wad([b"E1M1", b"E1M2"])
        cases = [
            (SAMPLE, ["x.wad", "e1m1", "e2m7"], ORIGINAL, changed(SAMPLE, SAMPLE_MARKER, b"E2M7")),
            (swap, ["--swap", "x.wad", "e1m1", "e1m2"], BANNER + lines(b"Scanning", b"", b"Original levels E1M1 E1M2"),
             changed(changed(swap, swap.index(b"\0E1M1") + 1, b"E1M2"), swap.index(b"\0E1M2") + 1, b"E1M1")),
        ]
        for data, args, output, after in cases:
            with self.subTest(args=args):
                path = folder.write("x.wad", data)
                done = subprocess.run([*COMMAND, *args], input=b"", cwd=folder.path, env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.stdout, done.returncode, done.stderr),
                                 (output, 0, b"orvant: out of memory\n"))
                self.assertEqual(path.read_bytes(), after)


class WritesThatFailOrFallShort(FolderTest):
    """The rename's writes on a disk that fails after the first write, and on
    a file system that stores one byte a write: the PWAD holds its old name
    or the whole new one, and the output and status tell which."""

    GL_SAMPLE = GlMarkerWrite.GL_SAMPLE
    MAP_SAMPLE = wadgen.level_wad([b"MAP03", b"MAP01", b"MAP02"])
    CASES = [
        # library; PWAD; args; input; output; status; standard error; PWAD afterwards
        # The byte that makes the file longer goes first: the name's write
        # fails, and the old name is whole and the old length back.
        ("failing_later_writes", GROWING, ["e1m1", "map01"], b"y", question() + TRAP, 1,
         b'orvant: cannot write "x.wad": Input/output error\n', GROWING),
        # A rename of one write is done before the disk fails.
        ("failing_later_writes", SAMPLE, ["e1m1", "e2m7"], b"", ORIGINAL + lines(b"Changed to E2M7"), 0, b"",
         changed(SAMPLE, SAMPLE_MARKER, b"E2M7")),
        # Each short write is followed by one for the bytes it left.
        ("one_byte_writes", SAMPLE, ["e1m1", "e2m7"], b"", ORIGINAL + lines(b"Changed to E2M7"), 0, b"",
         changed(SAMPLE, SAMPLE_MARKER, b"E2M7")),
        ("one_byte_writes", GROWING, ["e1m1", "map01"], b"y", question() + lines(b"Changed to MAP01"), 0,
         gl_left_alone(b"x.wad", b"E1M1"), GROWN),
        ("one_byte_writes", MAP_SAMPLE, ["map01", "e1m1"], b"y",
         question(oldmap=b"MAP01", newmap=b"E1M1") + lines(b"Changed to E1M1"), 0, b"",
         changed(MAP_SAMPLE, MAP_SAMPLE.index(b"MAP01\0"), b"E1M1\0")),
        ("one_byte_writes", GL_SAMPLE, ["e1m1", "e2m7"], b"", ORIGINAL + lines(b"Changed to E2M7"), 0, b"",
         changed(changed(GL_SAMPLE, GlMarkerWrite.MARKER, b"E2M7"), GlMarkerWrite.GL_MARKER, b"GL_E2M7\0")),
    ]

    def test_old_name_or_the_whole_new_one(self):
        for library, data, args, stdin, output, status, error, after in self.CASES:
            with self.subTest(library=library, args=args, size=len(data)):
                env = fault_environment(library)
                if env is None:
                    self.skipTest(f"needs a POSIX binary and the {library} library of the tests' build")
                path = self.folder.write("x.wad", data)
                done = subprocess.run([*COMMAND, "x.wad", *args], input=stdin, cwd=self.folder.path, env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.stdout, done.returncode, done.stderr), (output, status, error))
                self.assertEqual(path.read_bytes(), after)


class FailedPutBack(FolderTest):
    """Writes and syncs that fail from a point on, or now and then, so that
    the old bytes cannot all be put back: the file holds each name whole, old
    or new (a name left part old and part new gets its new bytes whole), and
    standard error says which, at which offset, after the cause; the status
    is 1 and "Changed to" is not printed. Where no write goes through any
    more, the name left part old and part new is said so."""

    GL_SAMPLE = GlMarkerWrite.GL_SAMPLE
    MARKER = GlMarkerWrite.MARKER
    GL_MARKER = GlMarkerWrite.GL_MARKER
    GROWING_NAME = len(GROWING) - 4

    def test_what_the_file_holds_is_said(self):
        io_error = b'orvant: cannot write "x.wad": Input/output error\n'
        left = b'orvant: the old name could not be written back: "x.wad" may now hold '
        left_both = b'orvant: the old names could not be written back: "x.wad" may now hold '
        gl, marker, grow = self.GL_SAMPLE, self.MARKER, self.GL_MARKER
        syncs = "ORVANT_SYNCS_BEFORE_FAILING"
        # One byte a write: E1M1 to E2M7 writes E, 2, M, 7, and puts back E, 1, M, 1.
        failing = "ORVANT_FAILING_WRITES"
        cases = [
            # what; library; its setting; the file; newmap; stderr; the file after
            ("every write after the first fails: the marker renamed, its old name not put back",
             "failing_later_writes", {}, gl, "e1m2",
             io_error + left + b"E1M2 at offset %d (GL_E1M1 at %d unchanged)\n" % (marker, grow),
             changed(gl, marker, b"E1M2")),
            ("the sync fails, then every write: a rename that grows the file keeps its length",
             "failing_sync_then_writes", {syncs: "0"}, GROWING, "map01",
             io_error + left + b"MAP01 at offset %d, and is 1 byte longer\n" % self.GROWING_NAME, GROWN),
            ("the GL marker's sync fails, then every write: both names stay renamed",
             "failing_sync_then_writes", {syncs: "1"}, gl, "e1m2",
             io_error + left_both + b"E1M2 at offset %d and GL_E1M2 at %d\n" % (marker, grow),
             changed(changed(gl, marker, b"E1M2"), grow, b"GL_E1M2\0")),
            ("the marker's sync fails, then every write", "failing_sync_then_writes", {syncs: "0"}, SAMPLE, "e1m5",
             io_error + left + b"E1M5 at offset %d\n" % SAMPLE_MARKER, changed(SAMPLE, SAMPLE_MARKER, b"E1M5")),
            ("the name cut off at its M, its put-back at its 1: the name written whole again",
             "one_byte_writes", {failing: "3,5"}, SAMPLE, "e2m7",
             io_error + left + b"E2M7 at offset %d\n" % SAMPLE_MARKER, changed(SAMPLE, SAMPLE_MARKER, b"E2M7")),
            ("the name cut off at its M, its put-back at its 1, and the new name again at its E",
             "one_byte_writes", {failing: "3,5,6"}, SAMPLE, "e2m7",
             io_error + left + b"E2M1 at offset %d, part old and part new\n" % SAMPLE_MARKER,
             changed(SAMPLE, SAMPLE_MARKER, b"E2M1")),
        ]
        for what, library, setting, data, newmap, stderr, after in cases:
            with self.subTest(what):
                env = fault_environment(library)
                if env is None:
                    self.skipTest(f"needs a POSIX binary and the {library} library of the tests' build")
                env.update(setting)
                path = self.folder.write("x.wad", data)
                stdin = b"y" if newmap.startswith("map") else b""
                done = subprocess.run([*COMMAND, "x.wad", "e1m1", newmap], input=stdin, cwd=self.folder.path,
                                      env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                before_trap = question(b"X.WAD") if stdin else ORIGINAL
                self.assertEqual((done.stdout, done.returncode), (before_trap + TRAP, 1))
                self.assertEqual(done.stderr, stderr)
                self.assertEqual(path.read_bytes(), after)


class SwapOnAFailingDisk(FolderTest):
    """A swap's four names go through the rename's writes: where the old
    bytes cannot all be put back, standard error says what each name now is;
    a lock another program holds is told and waited for."""

    DATA = SwapWrite.DATA

    def at(self, name):
        return self.DATA.index(name.ljust(8, b"\0"))

    def test_what_the_file_holds_is_said(self):
        io_error = b'orvant: cannot write "x.wad": Input/output error\n'
        map01, gl01, map02 = self.at(b"MAP01"), self.at(b"GL_MAP01"), self.at(b"MAP02")
        cases = [
            # library; syncs let through; stderr after the cause; the file after
            ("failing_later_writes", None,
             b'orvant: the old name could not be written back: "x.wad" may now hold MAP02 at offset %d '
             b"(MAP02 at %d unchanged)\n" % (map01, map02),
             changed(self.DATA, map01, b"MAP02")),
            ("failing_sync_then_writes", "2",
             b'orvant: the old names could not be written back: "x.wad" may now hold MAP02 at offset %d '
             b"and MAP01 at %d and GL_MAP02 at %d\n" % (map01, map02, gl01),
             changed(changed(changed(self.DATA, map01, b"MAP02"), map02, b"MAP01"), gl01, b"GL_MAP02")),
        ]
        for library, syncs, left, after in cases:
            with self.subTest(library=library, syncs=syncs):
                env = fault_environment(library)
                if env is None:
                    self.skipTest(f"needs a POSIX binary and the {library} library of the tests' build")
                if syncs is not None:
                    env["ORVANT_SYNCS_BEFORE_FAILING"] = syncs
                path = self.folder.write("x.wad", self.DATA)
                done = subprocess.run([*COMMAND, "--swap", "x.wad", "map01", "map02"], cwd=self.folder.path,
                                      env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                original = BANNER + lines(b"Scanning", b"", b"Original levels MAP01 MAP02")
                self.assertEqual((done.stdout, done.returncode), (original + TRAP, 1))
                self.assertEqual(done.stderr, io_error + left)
                self.assertEqual(path.read_bytes(), after)

    @unittest.skipIf(UNDER_WINE and "ORVANT_LOCK_HOLDER" not in os.environ, "needs lock_holder.exe of the tests' build")
    def test_a_held_lock_is_waited_for(self):
        path = self.folder.write("x.wad", self.DATA)
        holder = LockHolder(self.folder.path, "x.wad")
        self.addCleanup(holder.let_go)
        proc = subprocess.Popen([*COMMAND, "--swap", "x.wad", "map01", "map02"], cwd=self.folder.path,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.kill)
        self.assertEqual(read_line(proc.stderr),
                         b'orvant: "x.wad" is locked by another program; waiting' + ERROR_LINE_END)
        self.assertIsNone(proc.poll(), "the swap waits")
        self.assertEqual(path.read_bytes(), self.DATA)
        holder.let_go()
        out = proc.stdout.read()
        err = proc.stderr.read()
        proc.stdout.close()
        proc.stderr.close()
        self.assertEqual((out.split(b"\r\n")[-2:], err, proc.wait(timeout=60)), ([b"Swapped to MAP02 MAP01", b""], b"", 0))
        self.assertEqual(path.read_bytes(), wadgen.wad_bytes(wadgen.gl_level_lumps(b"MAP02", 1) + [
            (name.replace(b"MAP02", b"MAP01"), data) for name, data in wadgen.gl_level_lumps(b"MAP02", 2)]))


class LockHolder:
    """Holds the PWAD's lock as another program does until let go: flock(2),
    here; under wine, lock_holder.exe with LockFileEx."""

    def __init__(self, folder, name):
        if UNDER_WINE:
            self.holder = subprocess.Popen([COMMAND[0], os.environ["ORVANT_LOCK_HOLDER"], name], cwd=folder,
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            assert self.holder.stdout.readline().strip() == b"locked"
        else:
            self.fd = os.open(os.path.join(folder, name), os.O_RDWR)
            fcntl.flock(self.fd, fcntl.LOCK_EX)

    def let_go(self):
        if UNDER_WINE:
            self.holder.stdin.close()
            self.holder.stdout.close()
            self.holder.wait(timeout=60)
        elif self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


def read_line(stream, seconds=60):
    """The first line of the stream, read byte by byte: a hang guard fails
    the test where none comes."""
    line = b""
    deadline = time.monotonic() + seconds
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise AssertionError(f"no line within {seconds} s; got {line!r}")
        byte = os.read(stream.fileno(), 1)
        if not byte:
            break
        line += byte
    return line


@unittest.skipIf(UNDER_WINE and "ORVANT_LOCK_HOLDER" not in os.environ, "needs lock_holder.exe of the tests' build")
class HeldLock(FolderTest):
    """Another program holds the file's lock when the rename comes to write:
    the run says so on standard error at once, and takes the lock when it is
    let go within the bound; held on, the run ends after the bound with the
    trap's line and the file unchanged."""

    def start(self, args):
        self.path = self.folder.write("x.wad", SAMPLE)
        holder = LockHolder(self.folder.path, "x.wad")
        self.addCleanup(holder.let_go)
        proc = subprocess.Popen([*COMMAND, "x.wad", *args], cwd=self.folder.path, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.kill)
        return holder, proc

    def finish(self, proc):
        out = proc.stdout.read()
        err = proc.stderr.read()
        proc.stdout.close()
        proc.stderr.close()
        return out, err, proc.wait(timeout=60)

    def test_lock_held_by_another_program(self):
        waiting = b'orvant: "x.wad" is locked by another program; waiting' + ERROR_LINE_END
        timed_out = b'orvant: cannot lock "x.wad": locked by another program for 10 seconds' + ERROR_LINE_END
        cases = [
            # what; let go after the line; output; stderr after the line; the file after
            ("let go while the run waits", True, ORIGINAL + lines(b"Changed to E1M5"), b"",
             changed(SAMPLE, SAMPLE_MARKER, b"E1M5")),
            ("held on past the bound", False, ORIGINAL + TRAP, timed_out, SAMPLE),
        ]
        for what, let_go, output, after_line, after in cases:
            with self.subTest(what):
                holder, proc = self.start(["e1m1", "e1m5"])
                self.assertEqual(read_line(proc.stderr), waiting, "said at once, the run still waiting")
                self.assertIsNone(proc.poll())
                if let_go:
                    holder.let_go()
                out, err, status = self.finish(proc)
                self.assertEqual((out, err, status), (output, after_line, 0 if let_go else 1))
                self.assertEqual(self.path.read_bytes(), after)
                holder.let_go()


class TwoRenamesAtOnce(FolderTest):
    """Two runs rename E1M1 released at the same moment, a few hundred rounds:
    exactly one says "Changed to", and the name field holds its whole name."""

    ROUNDS = 30 if UNDER_WINE else 300

    def setUp(self):
        super().setUp()
        self.path = self.folder.write("x.wad", SAMPLE)

    def start(self, newmap):
        proc = subprocess.Popen([*COMMAND, "x.wad", "e1m1", newmap], cwd=self.folder.path,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(proc.kill)
        return proc

    def finish(self, proc, out=b""):
        out += proc.stdout.read()
        proc.stdout.close()
        return out, proc.wait(timeout=60)

    def check_round(self, runs, names):
        """runs: (output, status) of each; names: the new name each wrote."""
        winners = [i for i, (out, status) in enumerate(runs) if b"Changed to" in out]
        self.assertEqual(len(winners), 1, runs)
        for i, (out, status) in enumerate(runs):
            self.assertEqual(status, 0 if i in winners else 1, runs)
        self.assertEqual(self.path.read_bytes(), changed(SAMPLE, SAMPLE_MARKER, names[winners[0]]), runs)
        return winners[0]

    def test_both_answered_yes_at_the_same_moment(self):
        wins = [0, 0]
        for _ in range(self.ROUNDS):
            self.path.write_bytes(SAMPLE)
            procs = [self.start("map01"), self.start("map02")]
            outs = [read_until(p.stdout, b"? [Y/N]\r\n") for p in procs]
            for p in procs:
                p.stdin.write(b"y")
            for p in procs:
                p.stdin.close()
            runs = [self.finish(p, out) for p, out in zip(procs, outs)]
            wins[self.check_round(runs, [b"MAP01", b"MAP02"])] += 1
        self.assertEqual(sum(wins), self.ROUNDS)

    def test_a_rename_that_asks_against_one_that_does_not(self):
        for _ in range(self.ROUNDS):
            self.path.write_bytes(SAMPLE)
            asking = self.start("map01")
            out = read_until(asking.stdout, b"? [Y/N]\r\n")
            direct = self.start("e1m5")
            asking.stdin.write(b"y")
            asking.stdin.close()
            direct.stdin.close()
            self.check_round([self.finish(asking, out), self.finish(direct)], [b"MAP01", b"E1M5\0"])


@unittest.skipIf(UNDER_WINE, "wine's file locks are its own, not the system's flock")
class LockHeldByAnotherProgram(unittest.TestCase):
    """With orvant at the question, the test takes the file's lock as
    flock(1) would, answers y, changes the marker's number byte half a second
    later and only then lets go: the rename waits for the lock, sees the
    change at its re-check and writes nothing."""

    def test_rename_waits_for_the_lock_and_checks_again(self):
        folder = Folder()
        self.addCleanup(folder.close)
        path = folder.write("x.wad", SAMPLE)
        proc = subprocess.Popen([*COMMAND, "x.wad", "e1m1", "map01"], cwd=folder.path,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.kill)
        out = read_until(proc.stdout, b"? [Y/N]\r\n")
        fd = os.open(path, os.O_RDWR)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        proc.stdin.write(b"y")
        proc.stdin.close()
        time.sleep(0.5)
        self.assertIsNone(proc.poll(), "the rename waits while the lock is held")
        os.pwrite(fd, b"3", SAMPLE_MARKER + 3)
        fcntl.flock(fd, fcntl.LOCK_UN)
        out += proc.stdout.read()
        proc.stdout.close()
        self.assertEqual((out, proc.wait(timeout=60)), (QUESTION + TRAP, 1))
        self.assertEqual(proc.stderr.read(), b'orvant: "x.wad" is locked by another program; waiting\n'
                                             b'orvant: the level marker in "x.wad" changed since the scan\n')
        proc.stderr.close()
        self.assertEqual(path.read_bytes(), changed(SAMPLE, SAMPLE_MARKER, b"E1M3"))


if __name__ == "__main__":
    unittest.main()
