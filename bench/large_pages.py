"""Prints the share of a cached file that the page cache holds in large
pages: the file is mapped asking for large pages and every page touched, and
the kernel reports how much of it it mapped so (FilePmdMapped). Run it on a
file that is already cached, or it reads the file in itself."""
import mmap
import os
import sys

fd = os.open(sys.argv[1], os.O_RDONLY)
size = os.fstat(fd).st_size
view = mmap.mmap(fd, size, prot=mmap.PROT_READ)
view.madvise(mmap.MADV_HUGEPAGE)
for offset in range(0, size, 4096):
    view[offset]
with open("/proc/self/smaps_rollup") as rollup:
    large = next(int(line.split()[1]) for line in rollup if line.startswith("FilePmdMapped:"))
print(f"{large * 1024 / size:.2f}")
