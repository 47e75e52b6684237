"""Makes the benchmark PWADs in a folder:

- freedoom2.wad: Freedoom's DOOM 2 IWAD re-signed "PWAD";
- big.wad: about 1 GiB (or the size in bytes given after the folder),
  freedoom2's lump data repeated, then freedoom2's real
  directory pointing into the last copy. The stop pattern FF 0C 00 00 ends a
  scan early, so it is taken out of the copies: a listing of big.wad scans
  every byte of it, the worst case.
"""
import pathlib
import struct
import sys

STOP = b"\xff\x0c\x00\x00"
SOURCE = pathlib.Path("/usr/share/games/doom/freedoom2.wad")


def main(folder, target_size=1 << 30):
    folder = pathlib.Path(folder)
    iwad = SOURCE.read_bytes()
    (folder / "freedoom2.wad").write_bytes(b"PWAD" + iwad[4:])

    count, dir_offset = struct.unpack_from("<ii", iwad, 4)
    body = iwad[12:dir_offset].replace(STOP, b"\xff\x0d\x00\x00")
    copies = max(1, (target_size - 12) // len(body))
    shift = (copies - 1) * len(body)
    directory = bytearray()
    for i in range(count):
        offset, size, name = struct.unpack_from("<ii8s", iwad, dir_offset + 16 * i)
        directory += struct.pack("<ii8s", offset + shift if size else offset, size, name)
    header = b"PWAD" + struct.pack("<ii", count, 12 + copies * len(body))
    seams = [header + body[:8], body[-8:] + body[:8], body[-8:] + directory]
    if any(STOP in part for part in seams + [bytes(directory)]):
        sys.exit("the stop pattern slipped into big.wad")
    with open(folder / "big.wad", "wb") as out:
        out.write(header)
        for _ in range(copies):
            out.write(body)
        out.write(directory)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 30)
