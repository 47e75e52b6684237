"""ORVANT.COM on DOSBox's screen against the Linux build on an 80 by 25
tmux pane, each from a cleared screen with the cursor at the top: a
listing, a list that scrolls, and a rename asked and answered Y and N.
After each DOS run SCRDUMP.COM writes the text screen from video memory
(and the cursor) to a file; the characters of every row and the cursor's
place must be the pane's.

    python3 tests/dos_screen_cases.py ORVANT.COM SCRDUMP.COM LINUX-ORVANT WORK-FOLDER

The runs without a key are made in one headless DOSBox. A question's key
is typed by xdotool into DOSBox's window in Xvfb ($DISPLAY, which the
caller starts), again and again until DOSBox ends: a key typed before the
question waits until the question takes it, and the question takes one, so
nothing depends on when the keys are typed. Each
DOSBox run is ended after three minutes, and every tmux server started is
stopped however the run ends.
"""
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import wadgen  # noqa: E402


def level_wad(*markers):
    lumps = []
    for seed, marker in enumerate(markers):
        lumps += wadgen.level_lumps(marker, seed)
    return wadgen.wad_bytes(lumps)


FILES = {
    "D2.WAD": level_wad(b"MAP01", b"MAP07", b"MAP30"),
    # Enough levels that the listing scrolls the screen's window.
    "MANY.WAD": level_wad(*[b"MAP%02d" % (1 + i % 32) for i in range(40)]),
}

# name, words, key (None: none asked for)
CASES = [
    ("LISTING", "D2.WAD", None),
    ("SCROLLS", "MANY.WAD", None),
    ("ASKY", "D2.WAD MAP07 E2M2", "y"),
    ("ASKN", "D2.WAD MAP07 E2M2", "n"),
]


def dosbox(work, name, drive, lines, video):
    conf = work / f"{name}.conf"
    conf.write_text(
        "[dosbox]\nmachine=svga_s3\nmemsize=4\n[cpu]\ncore=normal\ncycles=max\n[autoexec]\n@echo off\n"
        f"mount c {drive}\nc:\n" + "".join(line + "\n" for line in lines) + "exit\n")
    home = work / "home"
    home.mkdir(exist_ok=True)
    env = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER=video)
    return subprocess.Popen(["dosbox", "-conf", str(conf)], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def ended(process):
    try:
        if process.wait(timeout=180) != 0:
            sys.exit("DOSBox did not end well")
    except subprocess.TimeoutExpired:
        process.kill()
        sys.exit("DOSBox did not end in three minutes")


def case_lines(name, words):
    return ["cls", f"cd {name}", f"..\\ORVANT.COM {words}", f"..\\SCRDUMP.COM ..\\{name}.SCR", "cd .."]


def dos_screens(orvant, scrdump, work):
    drive = work / "dos"
    drive.mkdir()
    shutil.copy(orvant, drive / "ORVANT.COM")
    shutil.copy(scrdump, drive / "SCRDUMP.COM")
    for name, _, _ in CASES:
        (drive / name).mkdir()
        for f, data in FILES.items():
            (drive / name / f).write_bytes(data)
    plain = [line for name, words, key in CASES if key is None for line in case_lines(name, words)]
    ended(dosbox(work, "plain", drive, plain, "dummy"))
    for name, words, key in CASES:
        if key is None:
            continue
        process = dosbox(work, name, drive, case_lines(name, words), "x11")
        window = subprocess.run(["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--class", "dosbox"],
                                stdout=subprocess.PIPE, text=True).stdout.split()
        if not window:
            process.kill()
            sys.exit("no DOSBox window")
        # Typed again until DOSBox ends: a key sent before DOSBox reads its
        # window's keys is lost, and those after the first the question takes
        # change nothing on the screen.
        deadline = time.monotonic() + 120
        while process.poll() is None and time.monotonic() < deadline:
            subprocess.run(["xdotool", "windowfocus", "--sync", window[0], "key", key], timeout=30,
                           stderr=subprocess.DEVNULL)
            time.sleep(0.2)
        ended(process)
    screens = {}
    for name, _, _ in CASES:
        text = (drive / f"{name}.SCR").read_bytes().decode("cp437").split("\r\n")
        _, row, column, _ = text[0].split()
        screens[name] = ([r.rstrip() for r in text[1:26]], (int(row), int(column)))
    return screens


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, *args], check=True, text=True, stdout=subprocess.PIPE,
                          timeout=30).stdout


def linux_screens(linux, work):
    screens = {}
    for name, words, key in CASES:
        folder = work / "linux" / name
        folder.mkdir(parents=True)
        for f, data in FILES.items():
            (folder / f).write_bytes(data)
        (folder / "tmux.conf").write_text("set -g status off\nset -g default-terminal screen\n")
        command = " ".join(shlex.quote(w) for w in [str(linux), *words.split()])
        (folder / "run.sh").write_text(f"printf '\\033[H\\033[2J\\033[1;1H'\n{command}\n: > done\nexec sleep 600\n")
        socket = f"orvant-dos-screen-{os.getpid()}-{name}"
        try:
            tmux(socket, "-f", str(folder / "tmux.conf"), "new-session", "-d", "-x", "80", "-y", "25",
                 "-c", str(folder), f"env LANG=C.UTF-8 LC_ALL=C.UTF-8 sh {shlex.quote(str(folder / 'run.sh'))}")
            deadline = time.monotonic() + 30
            asked = False
            while not (folder / "done").exists():
                if time.monotonic() > deadline:
                    sys.exit(f"the Linux run of {name} did not end")
                if key is not None and not asked and any(
                        r.endswith("? [Y/N]") for r in tmux(socket, "capture-pane", "-p").split("\n")):
                    tmux(socket, "send-keys", key)
                    asked = True
                time.sleep(0.05)
            rows = [r.rstrip() for r in tmux(socket, "capture-pane", "-p").split("\n")[:25]]
            x, y = tmux(socket, "display-message", "-p", "#{cursor_x} #{cursor_y}").split()
            screens[name] = (rows + [""] * (25 - len(rows)), (int(y) + 1, int(x) + 1))
        finally:
            subprocess.run(["tmux", "-L", socket, "kill-server"], stderr=subprocess.DEVNULL, timeout=30)
    return screens


def main():
    orvant, scrdump, linux, work = (pathlib.Path(a).resolve() for a in sys.argv[1:5])
    dos = dos_screens(orvant, scrdump, work)
    linux_seen = linux_screens(linux, work)
    failures = 0
    for name, words, key in CASES:
        if dos[name] != linux_seen[name]:
            failures += 1
            print(f"FAIL screen of ORVANT {words}" + (f", {key} typed" if key else "") + ":")
            for i, (a, b) in enumerate(zip(dos[name][0], linux_seen[name][0])):
                if a != b:
                    print(f"  row {i + 1}: DOS {a!r}, Linux {b!r}")
            print("  DOS (cursor %s):" % (dos[name][1],))
            print("\n".join("    |" + r for r in dos[name][0]))
            print("  Linux (cursor %s):" % (linux_seen[name][1],))
            print("\n".join("    |" + r for r in linux_seen[name][0]))
        else:
            print(f"ok   screen of ORVANT {words}" + (f", {key} typed" if key else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
