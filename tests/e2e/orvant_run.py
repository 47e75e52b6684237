"""Runs the real orvant binary for the end-to-end tests."""
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
import wadgen  # noqa: E402,F401  (re-exported for the tests)

# ORVANT_BIN is the binary, or a command that runs it: "wine build-windows/orvant.exe".
COMMAND = shlex.split(os.environ.get("ORVANT_BIN", shlex.quote(
    str(pathlib.Path(__file__).resolve().parents[2] / "build" / "orvant"))))
BINARY = COMMAND[-1]
ON_WINDOWS = BINARY.lower().endswith(".exe")
# The help's last line points to the manual as each system has it.
HELP_POINTER = (b"     : (the whole story: orvant.txt, beside orvant.exe)" if ON_WINDOWS
                else b"     : (the whole story: man orvant)")
# The scan filters ORVANT_SCAN_FILTER names. One that the build or the
# processor lacks (neon on x86-64, avx2 and sse2 on ARM) gives way to the best
# one they have, with a note on standard error.
SCAN_FILTERS = ("avx2", "sse2", "neon", "portable")
# Under wine, the user 65534 (that root runs the read-only case as) needs a
# wine prefix of its own: root's wine would open a 0444 file for writing.
DROPPED_USER_ENV = (("env", "WINEPREFIX=" + os.environ["ORVANT_WINEPREFIX_65534"])
                    if "ORVANT_WINEPREFIX_65534" in os.environ else ())
BANNER = b"\r\nTarvel    Zendrel   v1.1   22.9.95\r\n\r\n"
# The forms that begin with an option, after the usage lines in the help and
# where an option's words are missing.
OPTION_FORMS = (b"     : ORVANT --swap name.wad level1 level2 (the two levels trade slots)\r\n"
                b"     : ORVANT --list name.wad [name.wad ...] (the levels alone, one a line)\r\n")
TRAP_START = b"Error: Cannot find PWAD "
CAUSE_START = b"orvant: "
# Standard error's line end: the system's own.
ERROR_LINE_END = b"\r\n" if os.path.basename(COMMAND[0]) == "wine" else b"\n"


def run_full(args, stdin=b"", cwd=None, prefix=(), scan_filter=None, command=COMMAND):
    """Runs orvant (command) with output and input redirected; returns
    (stdout, stderr, status). With a scan_filter, ORVANT_SCAN_FILTER names
    it."""
    env = None
    if scan_filter is not None:
        env = dict(os.environ, ORVANT_SCAN_FILTER=scan_filter)
    done = subprocess.run(
        [*prefix, *command, *args], input=stdin, cwd=cwd, env=env,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
    )
    return done.stdout, done.stderr, done.returncode


def fault_environment(library):
    """The environment that preloads one of the fault libraries of the tests'
    build (failing_sync, one_byte_writes, ...: the build names each in
    ORVANT_ + its name in capitals) into the tool, and under qemu-user into
    the emulated tool alone; None where the build has none."""
    path = os.environ.get("ORVANT_" + library.upper())
    if path is None or ON_WINDOWS:
        return None
    if os.path.basename(COMMAND[0]).startswith("qemu-"):
        return dict(os.environ, QEMU_SET_ENV="LD_PRELOAD=" + path)
    return dict(os.environ, LD_PRELOAD=path, ASAN_OPTIONS="verify_asan_link_order=0")


def sanitized():
    """Whether the binary is an AddressSanitizer build, which reserves
    terabytes of address space (no limit of it can be tried) and owns
    malloc (no fault library may replace it)."""
    with open(BINARY, "rb") as binary:
        return b"__asan_init" in binary.read()


def is_one_cause(stderr):
    return (stderr.startswith(CAUSE_START) and stderr.endswith(ERROR_LINE_END)
            and stderr.count(b"\n") == 1)


def run(args, stdin=b"", cwd=None, prefix=(), scan_filter=None, command=COMMAND):
    """run_full, for the runs whose cause is not the point: standard error is
    empty, or one cause line after the trap's line; returns (stdout, status)."""
    out, err, status = run_full(args, stdin, cwd, prefix, scan_filter, command)
    trapped = out.removesuffix(b"\r\n").rsplit(b"\r\n", 1)[-1].startswith(TRAP_START)
    assert err == b"" or (trapped and is_one_cause(err)), (out, err)
    return out, status


def lines(*texts):
    return b"".join(t + b"\r\n" for t in texts)


class Folder:
    """A scratch folder whose listing can be compared before and after a run."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="orvant-e2e-")
        self.path = pathlib.Path(self._dir.name)

    def write(self, name, data):
        (self.path / name).write_bytes(data)
        return self.path / name

    def listing(self):
        return sorted(p.name for p in self.path.iterdir())

    def close(self):
        self._dir.cleanup()


class FolderTest(unittest.TestCase):
    """A test with a scratch folder of its own, self.folder, removed after it."""

    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.close)


# The PWAD most runs work on: three DOOM levels, E1M1 between the others;
# SAMPLE_MARKER is where the name of E1M1's marker begins in it.
SAMPLE = wadgen.level_wad([b"E1M3", b"E1M1", b"E1M2"])
SAMPLE_MARKER = SAMPLE.index(b"E1M1\0\0\0\0")


def question(name=b"X.WAD", oldmap=b"E1M1", newmap=b"MAP01"):
    """What a rename into the other game shows in a pipe up to its key: the
    banner, "Scanning", the level found, the warning and the question."""
    game = b"DOOM 2" if oldmap.startswith(b"MAP") else b"DOOM"
    return BANNER + lines(b"Scanning", b"", b"Original level" + oldmap, b"",
                          b'Warning: "' + name + b'" is a ' + game + b" PWAD,",
                          b"         are you sure you want to change it to " + newmap + b"? [Y/N]")


def gl_left_alone(file, level, several=False):
    """What standard error says after a rename or a swap of level in a PWAD
    whose directory is damaged, where the bytes after the level's marker hold
    no GL marker of it (or several): the file as typed."""
    found = b"several GL_" + level + b" markers" if several else b"no GL_" + level + b" marker"
    return (b'orvant: "' + file + b'" has a damaged directory and ' + found + b" after its " + level
            + b" marker; its GL nodes, if any, were left as they were" + ERROR_LINE_END)
