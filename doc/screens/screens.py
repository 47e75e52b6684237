"""The README's pictures of orvant's screen, made from real runs.

tmux runs a real shell in an 80 x 25 pane: bash for the Linux terminal, cmd
on wine's console for Windows. The script types the command as a person
would, answers the question, and reads the pane back with
`tmux capture-pane -e`: its characters and colours, the code page 437 glyphs
as the tool drew them. Each screen becomes an SVG of text on a grid of
cells, down to the last row the run uses, so that the picture is small, a
change to it reads as a diff, and its screen text can be read back out of
it.

An animation is the same screen captured whenever it changed, shown frame by
frame by a CSS animation. Its frames stand one below the other in a film
strip; the first place holds the last screen, so that a viewer that does not
animate shows how the run ends, and the check compares that screen.

    screens.py make FOLDER --orvant BIN --orvant-exe EXE --wineprefix PREFIX
    screens.py text PICTURE.svg      # the screen text, 25 lines
"""
import argparse
import dataclasses
import itertools
import os
import pathlib
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape

COLUMNS, ROWS = 80, 25
# DejaVu Sans Mono advances 0.602 em; each text's length is set to its cells
# all the same, so another monospace font keeps the grid.
FONT_SIZE, CELL_W, CELL_H = 14, 8.4, 17
PAD, BAR_H = 12, 26
SCREEN_W = COLUMNS * CELL_W
SVG_NS = "http://www.w3.org/2000/svg"
FREEDOOM = pathlib.Path("/usr/share/games/doom")
WAIT_SECONDS = 60  # wine's console can take seconds to hand over a key


@dataclasses.dataclass(frozen=True)
class Theme:
    caption: str
    font: str
    background: str
    foreground: str
    palette: tuple  # the 16 colours of SGR 30-37 and 90-97
    window: str
    cursor_height: float  # part of the cell, from its bottom


LINUX = Theme(
    caption="Linux terminal: bash, 80 x 25",
    font="'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace",
    background="#171421", foreground="#d0cfcc", window="#2b2836", cursor_height=1.0,
    palette=("#2e3436", "#cc0000", "#4e9a06", "#c4a000", "#3465a4", "#75507b", "#06989a", "#d3d7cf",
             "#555753", "#ef2929", "#8ae234", "#fce94f", "#729fcf", "#ad7fa8", "#34e2e2", "#eeeeec"))
WINDOWS = Theme(
    caption="Windows console: cmd, 80 x 25 (wine's console)",
    font="Consolas, 'Lucida Console', 'DejaVu Sans Mono', monospace",
    background="#0c0c0c", foreground="#cccccc", window="#1f1f1f", cursor_height=0.25,
    palette=("#0c0c0c", "#c50f1f", "#13a10e", "#c19c00", "#0037da", "#881798", "#3a96dd", "#cccccc",
             "#767676", "#e74856", "#16c60c", "#f9f1a5", "#3b78ff", "#b4009e", "#61d6d6", "#f2f2f2"))


# The screen: rows of cells, each a character and its style.
@dataclasses.dataclass(frozen=True)
class Style:
    fg: object = None  # None (the theme's), 0-255 or "#rrggbb"
    bg: object = None
    bold: bool = False


PLAIN = Style()


@dataclasses.dataclass(frozen=True)
class Screen:
    rows: tuple  # ROWS tuples of COLUMNS (char, Style) cells
    cursor: object  # (row, column) from 0, or None when hidden

    def lines(self):
        return [("".join(ch for ch, _ in row)).rstrip() for row in self.rows]


SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-z]|[()][0-9A-Za-z]|[^\[()])")


def sgr_style(style, params, reverse):
    """The style after one SGR sequence; the sequence may turn reverse video
    on or off, which is applied when a cell is drawn."""
    codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    fg, bg, bold = style.fg, style.bg, style.bold
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            fg, bg, bold, reverse = None, None, False, False
        elif code == 1:
            bold = True
        elif code == 22:
            bold = False
        elif code == 7:
            reverse = True
        elif code == 27:
            reverse = False
        elif 30 <= code <= 37 or 90 <= code <= 97:
            fg = code - 30 if code < 90 else code - 82
        elif 40 <= code <= 47 or 100 <= code <= 107:
            bg = code - 40 if code < 100 else code - 92
        elif code == 39:
            fg = None
        elif code == 49:
            bg = None
        elif code in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                colour, i = codes[i + 2], i + 2
            elif codes[i + 1] == 2 and i + 4 < len(codes):
                colour, i = "#%02x%02x%02x" % tuple(codes[i + 2:i + 5]), i + 4
            else:
                colour = None
            if code == 38:
                fg = colour
            else:
                bg = colour
        i += 1
    return Style(fg, bg, bold), reverse


def parse_capture(text, cursor):
    """A screen from `capture-pane -e -p`: tmux carries the style from one
    line to the next, so it is kept across lines."""
    style, reverse = PLAIN, False
    rows = []
    for line in text.split("\n")[:ROWS]:
        cells = []
        at = 0
        while at < len(line):
            escape_sequence = SGR.match(line, at)
            if escape_sequence:
                style, reverse = sgr_style(style, escape_sequence.group(1), reverse)
                at = escape_sequence.end()
                continue
            other = OTHER_ESCAPE.match(line, at)
            if other:
                at = other.end()
                continue
            drawn = Style(style.bg, style.fg, style.bold) if reverse else style
            cells.append((line[at], drawn))
            at += 1
        cells = cells[:COLUMNS] + [(" ", PLAIN)] * (COLUMNS - len(cells))
        rows.append(tuple(cells))
    rows += [tuple([(" ", PLAIN)] * COLUMNS)] * (ROWS - len(rows))
    return Screen(tuple(rows), cursor)


class Pane:
    """A tmux server of its own with one 80 x 25 pane running a command."""

    def __init__(self, scratch, command, cwd):
        self.socket = f"orvant-screens-{os.getpid()}-{time.monotonic_ns()}"
        conf = scratch / "tmux.conf"
        conf.write_text("set -g status off\nset -g default-terminal screen\n")
        self.tmux("-f", str(conf), "new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS),
                  "-c", str(cwd), " ".join(shlex.quote(word) for word in command))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True, text=True,
                              stdout=subprocess.PIPE, timeout=30).stdout

    def capture(self):
        out = self.tmux("capture-pane", "-e", "-p", ";",
                        "display-message", "-p", "#{cursor_y} #{cursor_x} #{cursor_flag}")
        text, _, cursor = out.rstrip("\n").rpartition("\n")
        row, column, visible = (int(word) for word in cursor.split())
        return parse_capture(text, (row, column) if visible else None)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def press(self, key):
        self.tmux("send-keys", key)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL, timeout=30)


class Recorder:
    """Reads the pane until a screen is seen; in a recording, every change on
    the way is a frame with the time it appeared."""

    def __init__(self, pane, recording):
        self.pane = pane
        self.recording = recording
        self.frames = []  # (seconds from the start, Screen)
        self.start = time.monotonic()
        self.screen = None

    def look(self):
        screen = self.pane.capture()
        if self.recording and screen != self.screen:
            self.frames.append((time.monotonic() - self.start, screen))
        self.screen = screen
        return screen

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if predicate(self.look()):
                return self.screen
            time.sleep(1 / 30)
        raise RuntimeError(f"timed out waiting for {what}; the pane shows:\n" + "\n".join(self.screen.lines()))

    def linger(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.look()
            time.sleep(1 / 30)


def at_prompt(prompt):
    """The shell waits for a command: the cursor stands visible right after
    the prompt, alone on its row."""
    def waiting(screen):
        if screen.cursor is None:
            return False
        row, column = screen.cursor
        return screen.lines()[row] == prompt.rstrip() and column == len(prompt)
    return waiting


def showing(text):
    return lambda screen: any(text in line for line in screen.lines())


@dataclasses.dataclass(frozen=True)
class Scene:
    name: str
    title: str
    system: str  # "linux" or "windows"
    command: str
    ends_with: str  # a text on the screen once the tool has done its job
    answer: str = ""  # the key pressed at the question
    animated: bool = False


SCENES = (
    Scene("linux-listing", "orvant episode1.wad on a Linux terminal", "linux",
          "orvant episode1.wad", "contains level(s):"),
    Scene("linux-question", "orvant episode1.wad e1m1 map01 on a Linux terminal, answered Y", "linux",
          "orvant episode1.wad e1m1 map01", "Changed to MAP01", answer="y"),
    Scene("windows-listing", "orvant episode1.wad on the Windows console", "windows",
          "orvant episode1.wad", "contains level(s):"),
    Scene("windows-question", "orvant episode1.wad e1m1 map01 on the Windows console, answered Y", "windows",
          "orvant episode1.wad e1m1 map01", "Changed to MAP01", answer="y"),
    Scene("linux-scan", "orvant big.wad on a Linux terminal: a PWAD of 2 GiB, the spinner turning", "linux",
          "orvant big.wad", "contains level(s):", animated=True),
)

# bash's prompt, coloured as Debian's .bashrc colours it; HOME is the scene's.
LINUX_PROMPT = "player@debian:~/wads$ "
LINUX_PS1 = r"\[\e[1;32m\]player@debian\[\e[0m\]:\[\e[1;34m\]\w\[\e[0m\]$ "
WINDOWS_PROMPT = "C:\\games>"


def levels_pwad(path, iwad, names):
    """A PWAD of some of Freedoom's levels, written by the omg WAD library."""
    import omg
    source = omg.WAD(str(FREEDOOM / iwad))
    pwad = omg.WAD()
    for name in names:
        pwad.maps[name] = source.maps[name]
    pwad.to_file(str(path))


def episode_pwad(path):
    """Freedoom's first episode, E1M1 to E1M9."""
    levels_pwad(path, "freedoom1.wad", [f"E1M{n}" for n in range(1, 10)])


def big_pwad(path):
    """Freedoom 2's MAP01 to MAP15, the directory moved on to just below
    2 GiB, where a WAD's offsets end. The space between is a hole of the
    sparse file: it takes no room on the disk, and a file just made is not
    yet in the page cache, so its scan lasts long enough to watch."""
    levels_pwad(path, "freedoom2.wad", [f"MAP{n:02}" for n in range(1, 16)])
    data = path.read_bytes()
    count, directory = struct.unpack_from("<ii", data, 4)
    gap = (2**31 - 1 - len(data)) // 4096 * 4096
    with open(path, "wb") as out:
        out.write(b"PWAD" + struct.pack("<ii", count, directory + gap) + data[12:directory])
        out.seek(directory + gap)
        out.write(data[directory:])


def linux_shell(scratch, orvant):
    """bash in a folder ~/wads, with orvant on its PATH."""
    home = scratch / "home"
    (home / "wads").mkdir(parents=True)
    (scratch / "bin").mkdir()
    (scratch / "bin" / "orvant").symlink_to(orvant)
    command = ["env", "-i", "TERM=screen", f"HOME={home}", f"PATH={scratch / 'bin'}:/usr/bin:/bin",
               "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "HISTFILE=", f"PS1={LINUX_PS1}", "bash", "--norc", "--noprofile"]
    return command, home / "wads", LINUX_PROMPT


def windows_shell(scratch, orvant_exe, wineprefix):
    """cmd on wine's console in C:\\games, beside orvant.exe; `cls` clears
    what cmd prints first (wine's version of Windows)."""
    games = pathlib.Path(wineprefix) / "drive_c" / "games"
    shutil.rmtree(games, ignore_errors=True)
    games.mkdir(parents=True)
    shutil.copy(orvant_exe, games / "orvant.exe")
    command = ["env", "-i", "TERM=screen", f"HOME={scratch}", f"PATH={os.environ['PATH']}",
               "LANG=C.UTF-8", "LC_ALL=C.UTF-8", f"WINEPREFIX={wineprefix}", "WINEDEBUG=-all",
               "wine", "cmd", "/k", "cls"]
    return command, games, WINDOWS_PROMPT


def shoot(scene, args, episode):
    """Runs the scene in a pane of its own; returns its frames (one for a
    still picture) with the seconds each is shown."""
    with tempfile.TemporaryDirectory(prefix="orvant-screens-") as scratch_name:
        scratch = pathlib.Path(scratch_name)
        if scene.system == "linux":
            command, folder, prompt = linux_shell(scratch, args.orvant)
        else:
            command, folder, prompt = windows_shell(scratch, args.orvant_exe, args.wineprefix)
        shutil.copy(episode, folder / "episode1.wad")
        if scene.animated:
            big_pwad(folder / "big.wad")
        pane = Pane(scratch, command, folder)
        try:
            return play(scene, Recorder(pane, scene.animated), prompt)
        finally:
            pane.close()
            if scene.system == "windows":
                shutil.rmtree(folder, ignore_errors=True)


def play(scene, recorder, prompt):
    recorder.wait_for(at_prompt(prompt), "the prompt")
    if scene.animated:
        recorder.frames = [(0.0, recorder.screen)]
        recorder.start = time.monotonic()
        recorder.linger(1.0)
        for ch in scene.command:
            recorder.pane.type(ch)
            recorder.linger(0.08)
        recorder.linger(0.5)
    else:
        time.sleep(0.5)  # wine's console drops keys typed before it reads
        recorder.pane.type(scene.command)
    recorder.wait_for(showing(prompt + scene.command), "the command to be echoed")
    recorder.pane.press("Enter")
    if scene.answer:
        recorder.wait_for(lambda s: any(line.endswith("? [Y/N]") for line in s.lines()), "the question")
        if scene.animated:
            recorder.linger(1.0)
        recorder.pane.press(scene.answer)
    done = lambda s: showing(scene.ends_with)(s) and at_prompt(prompt)(s)  # noqa: E731
    recorder.wait_for(done, "the tool to end and the prompt to come back")
    time.sleep(0.3)
    last = recorder.wait_for(done, "the screen to stay")
    if not scene.animated:
        return [(last, None)]
    times = [t for t, _ in recorder.frames] + [recorder.frames[-1][0] + 4.0]
    return [(screen, round(min(times[i + 1] - times[i], 3.0), 2)) for i, (_, screen) in enumerate(recorder.frames)]


# The SVG.
def colour(value, theme, default):
    if value is None:
        return default
    if isinstance(value, str):
        return value
    if value < 16:
        return theme.palette[value]
    if value < 232:
        value -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (steps[value // 36], steps[value // 6 % 6], steps[value % 6])
    grey = 8 + 10 * (value - 232)
    return "#%02x%02x%02x" % (grey, grey, grey)


def text_colour(style, theme):
    """Bold text in one of the eight colours shows in its bright sibling, as
    most terminals show Debian's bold prompt."""
    fg = style.fg + 8 if style.bold and isinstance(style.fg, int) and style.fg < 8 else style.fg
    return colour(fg, theme, theme.foreground)


def row_elements(cells, theme):
    """The SVG of one row: a rectangle under each run of one background, and
    a text for each stretch of characters of one style that no two blanks
    split (the text's length pins it to its cells)."""
    parts = []
    column = 0
    for style, run in itertools.groupby(cells, key=lambda cell: cell[1]):
        chars = "".join(ch for ch, _ in run)
        width = len(chars)
        if style.bg is not None:
            parts.append(f'<rect x="{fmt(column * CELL_W)}" width="{fmt(width * CELL_W)}" height="{CELL_H}" '
                         f'fill="{colour(style.bg, theme, theme.background)}"/>')
        for stretch in re.finditer(r"\S+(?: \S+)*", chars):
            x = (column + stretch.start()) * CELL_W
            attributes = f'x="{fmt(x)}" y="{fmt(CELL_H * 0.78)}"'
            if len(stretch.group()) > 1:
                attributes += f' textLength="{fmt(len(stretch.group()) * CELL_W)}"'
            fill = text_colour(style, theme)
            if fill != theme.foreground:
                attributes += f' fill="{fill}"'
            if style.bold:
                attributes += ' font-weight="bold"'
            parts.append(f"<text {attributes}>{escape(stretch.group())}</text>")
        column += width
    return "".join(parts)


def fmt(number):
    return f"{number:.2f}".rstrip("0").rstrip(".")


def rows_in_use(frames):
    """The rows a picture shows: down to the lowest row that any frame writes
    or holds the cursor on, and one more, so that the picture is no taller
    than the run made it (the pane below stays empty)."""
    lowest = 0
    for screen, _ in frames:
        for number, cells in enumerate(screen.rows):
            if any(ch != " " or style.bg is not None for ch, style in cells):
                lowest = max(lowest, number)
        if screen.cursor is not None:
            lowest = max(lowest, screen.cursor[0])
    return min(ROWS, lowest + 2)


def svg(frames, theme, title):
    """frames: (Screen, seconds) in the order shown; one frame with None for
    a still picture. The film strip holds the last screen first."""
    SCREEN_H = rows_in_use(frames) * CELL_H  # noqa: N806 (the height of one screen)
    order = [len(frames) - 1] + list(range(len(frames) - 1))
    place = {index: position for position, index in enumerate(order)}
    row_ids = {}
    defs = []
    strip = []
    for index in order:
        screen = frames[index][0]
        uses = []
        for number, cells in enumerate(screen.rows):
            if all(ch == " " and style.bg is None for ch, style in cells):
                continue
            if cells not in row_ids:
                row_ids[cells] = f"r{len(row_ids)}"
                defs.append(f'<g id="{row_ids[cells]}">{row_elements(cells, theme)}</g>')
            uses.append(f'<use href="#{row_ids[cells]}" y="{number * CELL_H}"/>')
        if screen.cursor is not None:
            row, column = screen.cursor
            height = CELL_H * theme.cursor_height
            uses.append(f'<rect class="cursor" x="{fmt(column * CELL_W)}" y="{fmt((row + 1) * CELL_H - height)}" '
                        f'width="{CELL_W}" height="{fmt(height)}"/>')
        strip.append(f'<g class="frame" transform="translate(0,{fmt(place[index] * SCREEN_H)})">\n'
                     + "\n".join(uses) + "\n</g>")
    width, height = SCREEN_W + 2 * PAD, BAR_H + SCREEN_H + 1.5 * PAD
    style = (f"text{{font-family:{theme.font};font-size:{FONT_SIZE}px}}.film{{fill:{theme.foreground}}}"
             f".cursor{{fill:{theme.foreground};opacity:0.8}}"
             f".caption{{font-family:sans-serif;font-size:12px;fill:#a0a0a0}}")
    if len(frames) > 1:
        total = sum(seconds for _, seconds in frames)
        steps = []
        elapsed = 0.0
        for index, (_, seconds) in enumerate(frames):
            steps.append(f"{elapsed / total * 100:.3f}%{{transform:translateY({fmt(-place[index] * SCREEN_H)}px)}}")
            elapsed += seconds
        style += (f".film{{animation:film {total:.2f}s steps(1,end) infinite}}"
                  f"@keyframes film{{{''.join(steps)}}}")
    return "\n".join([
        f'<svg xmlns="{SVG_NS}" width="{fmt(width)}" height="{fmt(height)}" viewBox="0 0 {fmt(width)} {fmt(height)}">',
        f"<title>{escape(title)}</title>",
        f"<style>{style}</style>",
        f'<rect width="{fmt(width)}" height="{fmt(height)}" rx="8" fill="{theme.window}"/>',
        f'<text class="caption" x="{PAD}" y="17">{escape(theme.caption)}</text>',
        f'<rect x="{fmt(PAD / 2)}" y="{BAR_H}" width="{fmt(SCREEN_W + PAD)}" height="{fmt(SCREEN_H + PAD)}" '
        f'fill="{theme.background}"/>',
        f'<svg x="{PAD}" y="{fmt(BAR_H + PAD / 2)}" width="{fmt(SCREEN_W)}" height="{fmt(SCREEN_H)}" '
        f'viewBox="0 0 {fmt(SCREEN_W)} {fmt(SCREEN_H)}">',
        "<defs>", *defs, "</defs>",
        '<g class="film">', *strip, "</g>",
        "</svg>",
        "</svg>",
        "",
    ])


def screen_text(path):
    """The screen text of a picture: its last screen's rows, blanks at the
    end of each dropped."""
    root = ElementTree.parse(path).getroot()
    ns = f"{{{SVG_NS}}}"
    rows_by_id = {g.get("id"): g for g in root.iter(f"{ns}g") if g.get("id")}
    last = next(g for g in root.iter(f"{ns}g")
                if g.get("class") == "frame" and g.get("transform") == "translate(0,0)")
    grid = [[" "] * COLUMNS for _ in range(ROWS)]
    for use in last.iter(f"{ns}use"):
        row = round(float(use.get("y")) / CELL_H)
        for text in rows_by_id[use.get("href").lstrip("#")].iter(f"{ns}text"):
            column = round(float(text.get("x")) / CELL_W)
            for offset, ch in enumerate(text.text):
                grid[row][column + offset] = ch
    return "\n".join("".join(row).rstrip() for row in grid) + "\n"


def make(args):
    out = pathlib.Path(args.folder)
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="orvant-screens-") as scratch:
        episode = pathlib.Path(scratch) / "episode1.wad"
        episode_pwad(episode)
        for scene in SCENES:
            frames = shoot(scene, args, episode)
            theme = LINUX if scene.system == "linux" else WINDOWS
            picture = out / f"{scene.name}.svg"
            picture.write_text(svg(frames, theme, scene.title), encoding="utf-8")
            captured = "\n".join(frames[-1][0].lines()) + "\n"
            if screen_text(picture) != captured:
                raise RuntimeError(f"{picture} does not show the screen it was made from:\n{captured}")
            print(f"{picture}: {len(frames)} frame(s), {picture.stat().st_size} bytes")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    making = commands.add_parser("make", help="run the scenes and write their pictures into FOLDER")
    making.add_argument("folder")
    making.add_argument("--orvant", required=True, type=lambda p: pathlib.Path(p).resolve())
    making.add_argument("--orvant-exe", required=True, type=lambda p: pathlib.Path(p).resolve())
    making.add_argument("--wineprefix", required=True, type=lambda p: pathlib.Path(p).resolve())
    reading = commands.add_parser("text", help="print a picture's screen text")
    reading.add_argument("picture")
    args = parser.parse_args()
    if args.command == "make":
        make(args)
    else:
        sys.stdout.write(screen_text(args.picture))


if __name__ == "__main__":
    main()
