"""Makes samples/sample.wad: a PWAD of three small levels, E1M3, E1M1, E1M2."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from wadgen import level_wad  # noqa: E402

out = pathlib.Path(__file__).resolve().parent / "sample.wad"
out.write_bytes(level_wad([b"E1M3", b"E1M1", b"E1M2"]))
print(out)
