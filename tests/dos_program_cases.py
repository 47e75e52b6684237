"""ORVANT.COM in DOSBox against the Linux build on the same files: the cases
of the pipe suite that fit DOS (8.3 names, words without blanks), and
Freedoom's levels in small PWADs made with omg. Each case runs once in a
folder of its own kind: in DOSBox (one run for all, headless, standard
output redirected to a file, the key of a question from a redirected file,
ERRORLEVEL recorded), and by the Linux build with the same words, the same
bytes on standard input and a copy of the same files. Standard output, the
status and every file's bytes must be equal.

    python3 tests/dos_program_cases.py ORVANT.COM LINUX-ORVANT WORK-FOLDER

DOS shows the cause of a failure on the console (handle 2), which its shell
cannot redirect: causes are not compared here. A DOSBox that has not ended
in three minutes fails the run.
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import wadgen  # noqa: E402

try:
    import omg
except ImportError:
    omg = None

FREEDOOM = pathlib.Path("/usr/share/games/doom")


def level_wad(*markers, gl=()):
    lumps = []
    for seed, marker in enumerate(markers):
        lumps += wadgen.level_lumps(marker, seed)
    for seed, marker in enumerate(gl):
        lumps += wadgen.gl_level_lumps(marker, seed)
    return wadgen.wad_bytes(lumps)


def freedoom_wad(source, names):
    """The levels names of Freedoom's source WAD in a PWAD of their own."""
    wad = omg.WAD(str(FREEDOOM / source))
    levels = omg.WAD()
    for name in names:
        levels.maps[name] = wad.maps[name]
    path = pathlib.Path(os.environ.get("TMPDIR", "/tmp")) / f"orvant-dos-{os.getpid()}-{names[0]}.wad"
    levels.to_file(str(path))
    data = path.read_bytes()
    path.unlink()
    return data


def files_of_cases():
    doom2 = level_wad(b"MAP01", b"MAP07", b"MAP30")
    doom1 = level_wad(b"E1M1", b"E1M4", b"E3M9")
    files = {
        "D2.WAD": doom2,
        "D1.WAD": doom1,
        "MIX.WAD": level_wad(b"MAP05", b"E2M2"),
        "NOLEVEL.WAD": wadgen.wad_bytes([(b"PLAYPAL", bytes(range(48)))]),
        "IWAD.WAD": b"IWAD" + doom2[4:],
        "GL.WAD": level_wad(gl=(b"MAP02", b"MAP03")),
        # More names than one batch of the scan holds on DOS (256), and more
        # entries than one read of the directory there.
        "MANY.WAD": level_wad(*[b"MAP%02d" % (1 + i % 32) for i in range(300)]),
        # A header whose count of entries, times 16, passes 32 bits: no
        # directory, whatever the 32 bits left of it would make one.
        "WRAP.WAD": doom2[:4] + struct.pack("<ii", 0x10000001, 12) + doom2[12:],
    }
    if omg is not None and (FREEDOOM / "freedoom1.wad").exists():
        files["FD1.WAD"] = freedoom_wad("freedoom1.wad", ["E1M1", "E1M2"])
        files["FD2.WAD"] = freedoom_wad("freedoom2.wad", ["MAP01", "MAP02"])
    return files


# name (at most 8 letters), the words, the bytes of standard input (None:
# none), and
# the files the case works on (copies of files_of_cases' bytes).
CASES = [
    ("USAGE", "", None, []),
    ("VERSION", "--version", None, []),
    ("LIST2", "D2.WAD", None, ["D2.WAD"]),
    ("LIST1", "D1.WAD", None, ["D1.WAD"]),
    ("LOWER", "d1.wad", None, ["D1.WAD"]),
    ("NOLEVEL", "NOLEVEL.WAD", None, ["NOLEVEL.WAD"]),
    ("IWAD", "IWAD.WAD", None, ["IWAD.WAD"]),
    ("MISSING", "NOSUCH.WAD", None, []),
    ("BOGUS", "--bogus E1M1 E1M2", None, []),
    ("ONEMAP", "D2.WAD MAP07", None, ["D2.WAD"]),
    ("RENAME", "D2.WAD MAP07 MAP12", None, ["D2.WAD"]),
    ("RENAME1", "D1.WAD e1m4 e2m5", None, ["D1.WAD"]),
    ("TAKEN", "D2.WAD MAP07 MAP30", None, ["D2.WAD"]),
    ("ABSENT", "D2.WAD MAP08 MAP09", None, ["D2.WAD"]),
    ("BADNAME", "D2.WAD MAP07 MAP99", None, ["D2.WAD"]),
    ("ASKY", "D2.WAD MAP07 E2M2", b"y", ["D2.WAD"]),
    ("ASKN", "D2.WAD MAP07 E2M2", b"n", ["D2.WAD"]),
    ("ASKEND", "D1.WAD E1M1 MAP01", b"", ["D1.WAD"]),
    ("GLREN", "GL.WAD MAP03 MAP09", None, ["GL.WAD"]),
    ("SWAP", "--swap D2.WAD MAP01 MAP30", None, ["D2.WAD"]),
    ("SWAPASK", "--swap MIX.WAD MAP05 E2M2", b"y", ["MIX.WAD"]),
    ("SWAPHALF", "--swap D2.WAD MAP01", None, ["D2.WAD"]),
    ("SWAPNONE", "--swap D2.WAD MAP01 MAP02", None, ["D2.WAD"]),
    ("LISTS", "--list D2.WAD D1.WAD", None, ["D2.WAD", "D1.WAD"]),
    ("LISTONE", "--list MIX.WAD", None, ["MIX.WAD"]),
    ("LISTNONE", "--list", None, []),
    ("MANY", "MANY.WAD", None, ["MANY.WAD"]),
    ("MANYLIST", "--list MANY.WAD", None, ["MANY.WAD"]),
    ("MANYREN", "MANY.WAD MAP31 MAP12", None, ["MANY.WAD"]),
    ("WRAP", "WRAP.WAD MAP07 MAP12", None, ["WRAP.WAD"]),
    ("FD1", "FD1.WAD", None, ["FD1.WAD"]),
    ("FD1REN", "FD1.WAD E1M2 E3M7", None, ["FD1.WAD"]),
    ("FD2SWAP", "--swap FD2.WAD MAP01 MAP02", None, ["FD2.WAD"]),
    ("FD2REN", "FD2.WAD MAP02 E1M1", b"y", ["FD2.WAD"]),
    ("FDLIST", "--list FD1.WAD FD2.WAD", None, ["FD1.WAD", "FD2.WAD"]),
]


# The help, asked for as on Windows: the Linux build's, pointing to the
# manual beside ORVANT.COM.
HELP_CASES = [("HELP", "--help"), ("ASKED", "/?"), ("DASHQ", "-?")]
MAN_POINTER = b"     : (the whole story: man orvant)"
DOS_POINTER = b"     : (the whole story: ORVANT.TXT, beside ORVANT.COM)"


def run_dosbox(work, drive, lines):
    # The lines go into a batch file on the drive: DOSBox holds its own
    # AUTOEXEC.BAT in 4 KiB, and ends with an overflow past that.
    (drive / "CASES.BAT").write_bytes("".join(line + "\r\n" for line in ["@echo off", *lines]).encode())
    conf = work / "cases.conf"
    conf.write_text(
        "[dosbox]\nmachine=svga_s3\nmemsize=4\n[cpu]\ncore=normal\ncycles=max\n[autoexec]\n@echo off\n"
        f"mount c {drive}\nc:\nCALL CASES.BAT\nexit\n")
    home = work / "home"
    home.mkdir(exist_ok=True)
    env = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="dummy")
    done = subprocess.run(["dosbox", "-conf", str(conf)], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=180)
    if done.returncode != 0:
        sys.exit("DOSBox did not end well:\n" + done.stdout.decode(errors="replace"))


def main():
    program, linux, work = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).resolve(), pathlib.Path(sys.argv[3])
    files = files_of_cases()
    drive = work / "cases"
    drive.mkdir(parents=True)
    shutil.copy(program, drive / "ORVANT.COM")
    lines = []
    cases = [c for c in CASES if all(f in files for f in c[3])]
    for name, words, key, used in cases:
        folder = drive / name
        folder.mkdir()
        for f in used:
            (folder / f).write_bytes(files[f])
        # Every case's input is redirected, empty where no key is given, as
        # the Linux build's is; a question never waits for the keyboard.
        (drive / f"{name}.KEY").write_bytes(key or b"")
        redirect = f" <..\\{name}.KEY"
        lines += [f"cd {name}", f"..\\ORVANT.COM {words}{redirect} >..\\{name}.OUT",
                  f"IF ERRORLEVEL 1 ECHO E>..\\{name}.ST", "cd .."]
    for name, words in HELP_CASES:
        lines += [f"ORVANT.COM {words} >{name}.OUT", f"IF ERRORLEVEL 1 ECHO E>{name}.ST"]
    run_dosbox(work, drive, lines)

    failures = 0
    for name, words, key, used in cases:
        folder = work / "linux" / name
        folder.mkdir(parents=True)
        for f in used:
            (folder / f).write_bytes(files[f])
        done = subprocess.run([str(linux), *words.split()], input=key or b"", cwd=folder,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        got_out = (drive / f"{name}.OUT").read_bytes() if (drive / f"{name}.OUT").exists() else b"(none)"
        # DOS opens an IF's redirection whatever the IF finds: the file is
        # empty for 0 and holds E for 1 or more.
        got_status = 1 if (drive / f"{name}.ST").stat().st_size > 0 else 0
        wrong = []
        if got_out != done.stdout:
            wrong.append(f"standard output\n  DOS:   {got_out!r}\n  Linux: {done.stdout!r}")
        if got_status != min(done.returncode, 1):
            wrong.append(f"status DOS {got_status}, Linux {done.returncode}")
        for f in used:
            if (drive / name / f).read_bytes() != (folder / f).read_bytes():
                wrong.append(f"{f}'s bytes differ")
        if wrong:
            failures += 1
            print(f"FAIL ORVANT {words} ({name}): " + "; ".join(wrong))
        else:
            print(f"ok   ORVANT {words}")
    help_text = subprocess.run([str(linux), "--help"], stdout=subprocess.PIPE, timeout=60).stdout
    for name, words in HELP_CASES:
        got = (drive / f"{name}.OUT").read_bytes()
        if got != help_text.replace(MAN_POINTER, DOS_POINTER) or (drive / f"{name}.ST").stat().st_size > 0:
            failures += 1
            print(f"FAIL ORVANT {words}: {got!r}")
        else:
            print(f"ok   ORVANT {words}")
    skipped = len(CASES) - len(cases)
    if skipped:
        print(f"{skipped} Freedoom case(s) skipped: no Freedoom or python3-omg")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
