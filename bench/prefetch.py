"""Prefetches a file with posix_fadvise(WILLNEED), a piece at a time (the
system reads only so much of one request ahead), until all of it is cached."""
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
size = os.fstat(fd).st_size
piece = 8 << 20
for offset in range(0, size, piece):
    os.posix_fadvise(fd, offset, piece, os.POSIX_FADV_WILLNEED)
