"""orvant end to end on a PWAD that is cut while it is listed: no run may end
by a signal, and every listing must be one the file could give, its start as
the file now reads and its end as it read before the cut. The cut comes from
the cut_at_mapping library, right after a chosen mapping of the file, as
another program's truncate would come at that moment: at the same point of
the scan on every run, however fast the machine."""
import os
import signal
import subprocess
import unittest

from orvant_run import BANNER, COMMAND, FolderTest, fault_environment, lines

SIZE = 1 << 30
KEPT = 1 << 20  # the cut keeps this much of the file
# Markers below the cut (they survive it) and above it, in file order.
LOW = [(16, b"E1M1"), (4096, b"MAP02"), (KEPT - 64, b"E2M3")]
HIGH = [(KEPT + 4096, b"E3M4"), (SIZE // 4, b"MAP05"), (SIZE // 2, b"E4M6"),
        (SIZE // 2 + (8 << 20), b"MAP07"), (3 * SIZE // 4, b"E1M8"), (SIZE - 64, b"MAP09")]
# The mappings of the file after which it is cut: the first ones, and two
# some hundreds of MiB into the scan. The file is mapped a few MiB at a time
# from its end, so each comes before the scan reaches the bytes just above
# the cut.
CUT_AFTER_MAPPINGS = (1, 2, 3, 40, 100)


def make_sparse_wad(path):
    """A 1 GiB file of holes but for its signature and markers; its holes read
    as zero bytes, through the page cache like any other."""
    with open(path, "wb") as out:
        out.truncate(SIZE)
        out.seek(0)
        out.write(b"PWAD")
        for offset, name in LOW + HIGH:
            out.seek(offset)
            out.write(b"\0" + name)


def listing_names(out):
    head = BANNER + lines(b"Scanning", b"")
    assert out.startswith(head), out
    rest = out[len(head):].split(b"\r\n")
    assert rest[0].startswith(b"PWAD ") and rest[-1] == b"", out
    return rest[1:-1]


class Shrinking(FolderTest):
    def test_a_file_cut_during_the_listing_is_listed_without_a_signal(self):
        env = fault_environment("cut_at_mapping")
        if env is None:
            self.skipTest("needs a POSIX binary and the cut_at_mapping library of the tests' build")
        path = self.folder.path / "big.wad"
        low = [name for _, name in LOW]
        high = [name for _, name in HIGH]
        make_sparse_wad(path)
        self.assertEqual(self.listing(path, os.environ), low + high, "uncut")
        for mappings in CUT_AFTER_MAPPINGS:
            with self.subTest(cut_after_mappings=mappings):
                make_sparse_wad(path)
                names = self.listing(path, dict(env, ORVANT_CUT_AT_MAPPING=str(mappings), ORVANT_CUT_LENGTH=str(KEPT)))
                self.assertEqual(path.stat().st_size, KEPT, "the file was cut during the run")
                cut_names = [names[len(low):] == high[k:] for k in range(1, len(high) + 1)]
                self.assertTrue(names[:len(low)] == low and any(cut_names),
                                f"{names} is no listing of the file before and after a cut that came before the "
                                f"scan reached the bytes it took away")

    def listing(self, path, env):
        proc = subprocess.run([*COMMAND, path.name], cwd=self.folder.path, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        if proc.returncode < 0:
            self.fail(f"ended by {signal.Signals(-proc.returncode).name}")
        self.assertEqual((proc.stderr, proc.returncode), (b"", 0))
        return listing_names(proc.stdout)


if __name__ == "__main__":
    unittest.main()
