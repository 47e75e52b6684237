"""Writes small PWADs for the tests and the sample.

A WAD is a 12-byte header ("PWAD", lump count, directory offset, both
little-endian 32-bit), the lumps' data, then the directory: 16 bytes a lump,
its offset, its size and its name padded with zero bytes to 8.
"""
import struct

LEVEL_LUMPS = ("THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS")


def wad_bytes(lumps, signature=b"PWAD"):
    """lumps: (name, data) pairs in order; names of up to 8 bytes."""
    body = bytearray()
    entries = []
    for name, data in lumps:
        entries.append((12 + len(body), len(data), name))
        body += data
    directory = b"".join(
        struct.pack("<ii8s", offset, size, name) for offset, size, name in entries
    )
    header = signature + struct.pack("<ii", len(lumps), 12 + len(body))
    return header + bytes(body) + directory


def level_lumps(marker, seed=0):
    """A marker followed by small level lumps with recognisable data."""
    lumps = [(marker, b"")]
    for i, name in enumerate(LEVEL_LUMPS):
        lumps.append((name.encode(), bytes((seed * 7 + i * 13 + k) % 251 + 1 for k in range(40))))
    return lumps


GL_LUMPS = ("GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES")


def gl_level_lumps(marker, seed=0):
    """A level as node builders leave it: its GL marker, GL_ + its name, and
    the GL nodes after its own lumps."""
    gl = [(b"GL_" + marker, b"")]
    for i, name in enumerate(GL_LUMPS):
        gl.append((name.encode(), bytes((seed * 11 + i * 17 + k) % 251 + 1 for k in range(24))))
    return level_lumps(marker, seed) + gl


def level_wad(markers):
    lumps = []
    for i, marker in enumerate(markers):
        lumps += level_lumps(marker, i)
    return wad_bytes(lumps)
