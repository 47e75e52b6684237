"""orvant end to end under strace: what the output cannot show. A listing
opens the PWAD for reading only; a rename writes the new name (and its GL
entry's) and syncs it before the "Changed to" line goes out, in a pipe and
on a terminal (script gives it one); a sync that fails (a preloaded library
makes it fail with EIO) ends with the trap's line and exit status 1, the
file as it was."""
import os
import re
import shlex
import shutil
import struct
import subprocess
import unittest

from orvant_run import BANNER, BINARY, SAMPLE, SAMPLE_MARKER, FolderTest, lines, wadgen

GL_SAMPLE = wadgen.wad_bytes(wadgen.gl_level_lumps(b"E1M1"))
TRACED = "openat,pwrite64,fdatasync,fsync,write"
# pid name(arguments) = result; strings in hex (-xx).
CALL = re.compile(r"^\d+ +(\w+)\((.*)\) += (-?\d+)")
STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')


def string_bytes(arguments):
    return [bytes.fromhex(s.replace("\\x", "")) for s in STRING.findall(arguments)]


def calls(trace):
    """(name, fd or path, bytes or flags, offset, result) of each traced call."""
    found = []
    for line in trace.splitlines():
        match = CALL.match(line)
        if not match:
            continue
        name, arguments, result = match.group(1), match.group(2), int(match.group(3))
        if name == "openat":
            path = string_bytes(arguments)[0]
            found.append(("openat", path, arguments.rsplit(", ", 1)[-1], None, result))
        elif name == "pread64":
            fd = int(arguments.split(",", 1)[0])
            found.append((name, fd, None, int(arguments.rsplit(", ", 1)[-1]), result))
        elif name in ("pwrite64", "write"):
            fd = int(arguments.split(",", 1)[0])
            offset = int(arguments.rsplit(", ", 1)[-1]) if name == "pwrite64" else None
            found.append((name, fd, string_bytes(arguments)[0], offset, result))
        else:
            found.append((name, int(arguments), None, None, result))
    return found


@unittest.skipIf(shutil.which("strace") is None or shutil.which("script") is None, "needs strace and script")
class SystemCalls(FolderTest):
    def traced(self, args, terminal=False, preload=None, cause=b"", trace=TRACED):
        """Runs orvant under strace, on a terminal or in a pipe; returns its
        output, its exit status and its calls. cause: what standard error must
        hold."""
        log = self.folder.path / "trace.txt"
        command = ["strace", "-f", "-qq", "-xx", "-s", "65536", "-o", str(log), "-e", "trace=" + trace, BINARY, *args]
        if terminal:
            command = ["script", "-qec", shlex.join(command), "/dev/null"]
        # LeakSanitizer cannot run under strace; the preloaded library comes
        # before the sanitizer's runtime.
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")
        if preload:
            env["LD_PRELOAD"] = preload
        done = subprocess.run(command, cwd=self.folder.path, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, timeout=60)
        self.assertEqual(done.stderr, cause)
        return done.stdout, done.returncode, calls(log.read_text())

    def pwad_calls(self, traced):
        """The calls on the PWAD's descriptors, and the writes of the output."""
        pwad_fds = set()
        mine = []
        for call in traced:
            name, target = call[0], call[1]
            if name == "openat":
                if target == b"x.wad":
                    mine.append(call)
                    pwad_fds.add(call[4])
            elif target in pwad_fds or (name == "write" and target == 1):
                mine.append(call)
        return mine

    # What a run must do, PWAD and arguments, on a terminal or not, and the
    # bytes each rename writes where (none for a listing).
    RUNS = [
        ("listing", SAMPLE, ["x.wad"], False, []),
        ("listing on a terminal", SAMPLE, ["x.wad"], True, []),
        ("rename", SAMPLE, ["x.wad", "e1m1", "e2m7"], False, [(SAMPLE_MARKER, b"E2M7")]),
        ("rename on a terminal", SAMPLE, ["x.wad", "e1m1", "e2m7"], True, [(SAMPLE_MARKER, b"E2M7")]),
        ("rename with its GL entry", GL_SAMPLE, ["x.wad", "e1m1", "e2m7"], False,
         [(GL_SAMPLE.index(b"E1M1\0"), b"E2M7"), (GL_SAMPLE.index(b"GL_E1M1\0"), b"GL_E2M7\0")]),
    ]

    def test_opens_writes_and_syncs(self):
        for what, data, args, terminal, writes in self.RUNS:
            with self.subTest(what):
                self.folder.write("x.wad", data)
                out, status, traced = self.traced(args, terminal)
                self.assertEqual(status, 0, out)
                mine = self.pwad_calls(traced)
                opens = [flags for name, _, flags, _, fd in mine if name == "openat" and fd >= 0]
                self.assertTrue(opens, "the PWAD is opened")
                pwrites = [i for i, call in enumerate(mine) if call[0] == "pwrite64"]
                syncs = [i for i, call in enumerate(mine) if call[0] in ("fdatasync", "fsync") and call[4] == 0]
                output = [(i, call[2]) for i, call in enumerate(mine) if call[0] == "write"]
                if not writes:
                    for flags in opens:
                        self.assertIn("O_RDONLY", flags, "a listing opens the PWAD for reading only")
                    self.assertEqual((pwrites, syncs), ([], []))
                    continue
                self.assertTrue(any("O_RDWR" in flags for flags in opens))
                for offset, new in writes:
                    self.assertIn(("pwrite64", new, offset), [(c[0], c[2], c[3]) for c in mine if c[0] == "pwrite64"])
                self.assertEqual(len(pwrites), len(writes), "each name written once, and nothing else")
                changed = [i for i, text in output if b"Changed to" in text]
                self.assertEqual(len(changed), 1, output)
                self.assertTrue(pwrites and pwrites[-1] < changed[0], "the name is written before the line")
                self.assertTrue(any(pwrites[-1] < i < changed[0] for i in syncs),
                                "a sync after the last write comes before the line")

    def test_the_directory_is_read_once(self):
        # A rename onto a free slot, of a GL-noded level with an info lump, in
        # a PWAD of more entries than one read of the directory takes: the
        # taken slot, the GL marker's search and the info lump's note take
        # one reading of the directory, each of its bytes read once.
        lumps = (wadgen.gl_level_lumps(b"MAP01") + [(b"UMAPINFO", b"MAP MAP01 {}")]
                 + [(b"D%07d" % i, b"") for i in range(5000)])
        data = wadgen.wad_bytes(lumps)
        count, offset = struct.unpack_from("<ii", data, 4)
        self.folder.write("x.wad", data)
        out, status, traced = self.traced(
            ["x.wad", "map01", "map05"], trace=TRACED + ",pread64",
            cause=b"orvant: UMAPINFO still names MAP01 (its title, music and next level go with the slot, not the "
                  b"level)\n")
        self.assertTrue(out.endswith(lines(b"Changed to MAP05")), out)
        self.assertEqual(status, 0)
        reads = [(at, at + size) for name, _, _, at, size in self.pwad_calls(traced)
                 if name == "pread64" and size > 16 and at < offset + 16 * count and at + size > offset]
        self.assertTrue(reads, "the directory is read")
        seen = set()
        for start, end in reads:
            inside = set(range(max(start, offset), min(end, offset + 16 * count)))
            self.assertFalse(bool(inside & seen), f"bytes {start} to {end} of the directory read again: {reads}")
            seen |= inside
        self.assertEqual(len(seen), 16 * count, "the whole directory, once")

    @unittest.skipIf("ORVANT_FAILING_SYNC" not in os.environ, "needs the failing_sync library of the tests' build")
    def test_a_failing_sync_ends_with_the_trap(self):
        path = self.folder.write("x.wad", SAMPLE)
        out, status, _ = self.traced(["x.wad", "e1m1", "e2m7"], preload=os.environ["ORVANT_FAILING_SYNC"],
                                     cause=b'orvant: cannot write "x.wad": Input/output error\n')
        self.assertEqual((out, status), (BANNER + lines(b"Scanning", b"", b"Original levelE1M1",
                                                         b'Error: Cannot find PWAD "X.WAD"'), 1))
        self.assertEqual(path.read_bytes(), SAMPLE, "the old name is put back")


if __name__ == "__main__":
    unittest.main()
