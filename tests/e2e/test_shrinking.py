"""orvant end to end while another process truncates the PWAD it lists: no
run may end by a signal, and every listing must be one the file could give,
its start as the file now reads and its end as it read before the cut."""
import os
import random
import signal
import subprocess
import time
import unittest

from orvant_run import BANNER, COMMAND, FolderTest, lines

SIZE = 1 << 30
KEPT = 1 << 20  # the truncation keeps this much of the file
# Markers below the cut (they survive it) and above it, in file order.
LOW = [(16, b"E1M1"), (4096, b"MAP02"), (KEPT - 64, b"E2M3")]
HIGH = [(KEPT + 4096, b"E3M4"), (SIZE // 4, b"MAP05"), (SIZE // 2, b"E4M6"),
        (SIZE // 2 + (8 << 20), b"MAP07"), (3 * SIZE // 4, b"E1M8"), (SIZE - 64, b"MAP09")]
TRIES = 20
TIME_BOUND = 60.0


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
        path = self.folder.path / "big.wad"
        low = [name for _, name in LOW]
        high = [name for _, name in HIGH]
        rng = random.Random(10)
        started = time.monotonic()
        make_sparse_wad(path)
        scan_time = self.timed_listing(path)
        tries = 0
        while tries < TRIES and time.monotonic() - started < TIME_BOUND:
            tries += 1
            make_sparse_wad(path)
            proc = subprocess.Popen([*COMMAND, path.name], cwd=self.folder.path,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(rng.uniform(0, scan_time))
            os.truncate(path, KEPT)
            out, err = proc.communicate(timeout=60)
            if proc.returncode < 0:
                self.fail(f"try {tries}: ended by {signal.Signals(-proc.returncode).name}")
            self.assertEqual((err, proc.returncode), (b"", 0), f"try {tries}")
            names = listing_names(out)
            cut_names = [names[len(low):] == high[k:] for k in range(len(high) + 1)]
            self.assertTrue(names[:len(low)] == low and any(cut_names),
                            f"try {tries}: {names} is no listing of the file before and after the cut")
        self.assertGreater(tries, 1)

    def timed_listing(self, path):
        before = time.monotonic()
        out = subprocess.run([*COMMAND, path.name], cwd=self.folder.path, stdout=subprocess.PIPE,
                             check=True, timeout=60).stdout
        self.assertEqual(listing_names(out), [name for _, name in LOW + HIGH])
        return time.monotonic() - before


if __name__ == "__main__":
    unittest.main()
