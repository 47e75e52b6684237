"""The completions of orvant, each run by its own shell the way that shell
runs it: bash's function called with COMP_WORDS and COMP_CWORD set and
COMPREPLY read back; fish's `complete -C` on the command line; zsh's
completion system in an interactive zsh on a pseudo-terminal, the Tab key
typed and every match that the completion adds recorded."""
import os
import pathlib
import pty
import select
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from orvant_run import BINARY, FolderTest, wadgen

COMPLETIONS = pathlib.Path(__file__).resolve().parents[2] / "completion"
BASH_COMPLETION = COMPLETIONS / "orvant"
FISH_COMPLETION = COMPLETIONS / "orvant.fish"
ALL_NAMES = ([f"E{e}M{m}" for e in range(1, 5) for m in range(1, 10)]
             + [f"MAP{n:02d}" for n in range(1, 33)])
OPTIONS = ["--help", "--list", "--swap", "--version", "-h"]


def bash_complete(words, cwd):
    """COMPREPLY for completing the last of words (the command word first)."""
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
              '_orvant "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"; '
              'printf "%s\\n" "${COMPREPLY[@]}"')
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", str(BASH_COMPLETION), *words],
                          cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=30, check=True)
    assert done.stderr == b"", done.stderr
    return sorted(line for line in done.stdout.decode().split("\n") if line)


# Loaded by the interactive bash: the completion by hand, as the README says,
# called by a function that writes its matches to ORVANT_HITS once it is done.
BASH_SETUP = r"""
source "$ORVANT_BASH_COMPLETION"
orvant_report() {
  _orvant "$@"
  printf '%s\n' "${COMPREPLY[@]}" > "$ORVANT_HITS.part" && mv "$ORVANT_HITS.part" "$ORVANT_HITS"
}
complete -F orvant_report orvant
"""


def on_terminal(command, setup_line, line, cwd, env, hits, done):
    """Types setup_line, then line and Tab, into the interactive shell
    command on a pseudo-terminal; waits (a hang guard, 30 s) until done()
    and returns what the terminal showed."""
    master, slave = pty.openpty()
    shell = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                             start_new_session=True)
    os.close(slave)
    shown = b""
    try:
        os.write(master, setup_line + b"\r" + line.encode() + b"\t")
        deadline = time.monotonic() + 30
        while not done() and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    shown += os.read(master, 65536)
                except OSError:  # EIO: the shell has closed the terminal
                    break
    finally:
        if shell.poll() is None:
            shell.kill()
        shell.wait()
        os.close(master)
    return shown


def bash_terminal_complete(line, cwd):
    """The matches an interactive bash's Tab offers after line, its words
    broken as bash breaks them (at a colon too)."""
    with tempfile.TemporaryDirectory(prefix="orvant-bash-") as scratch:
        setup = pathlib.Path(scratch) / "setup.bash"
        setup.write_text(BASH_SETUP)
        hits = pathlib.Path(scratch) / "hits"
        env = dict(os.environ, ORVANT_BASH_COMPLETION=str(BASH_COMPLETION), ORVANT_HITS=str(hits), TERM="xterm",
                   HOME=scratch, INPUTRC="/dev/null")
        shown = on_terminal(["bash", "--norc", "--noprofile", "-i"],
                            b"source " + shlex.quote(str(setup)).encode(), line, cwd, env, hits, hits.exists)
        if not hits.exists():
            raise AssertionError(f"bash did not complete {line!r}: {shown!r}")
        return sorted(entry for entry in hits.read_text().split("\n") if entry)


def fish_quote(text):
    """text in fish's single quotes, inside which a backslash escapes a quote
    and a backslash."""
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_complete(line, cwd):
    """What fish offers for the end of the command line, without descriptions."""
    script = f"source {fish_quote(str(FISH_COMPLETION))}; complete -C {fish_quote(line)}"
    done = subprocess.run(["fish", "--no-config", "-c", script], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=30, check=True)
    assert done.stderr == b"", done.stderr
    return sorted(entry.split("\t")[0] for entry in done.stdout.decode().split("\n") if entry)


# Loaded by the interactive zsh: the completion system with orvant's function
# found first, compadd wrapped to record every match it adds, and once the
# completion is done the matches written to ORVANT_HITS and the shell ended.
ZSH_SETUP = r"""
fpath=("$ORVANT_COMPLETIONS" $fpath)
autoload -Uz compinit && compinit -u -D
typeset -ga orvant_hits
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits
  builtin compadd -A hits "$@"
  orvant_hits+=("${hits[@]}")
  builtin compadd "$@"
}
orvant_report() { print -rl -- "${orvant_hits[@]}" > "$ORVANT_HITS"; exit }
comppostfuncs=(orvant_report)
bindkey '^I' complete-word
"""


def zsh_complete(line, cwd):
    """The matches zsh's completion adds when Tab is typed after line."""
    with tempfile.TemporaryDirectory(prefix="orvant-zsh-") as scratch:
        setup = pathlib.Path(scratch) / "setup.zsh"
        setup.write_text(ZSH_SETUP)
        hits = pathlib.Path(scratch) / "hits"
        master, slave = pty.openpty()
        env = dict(os.environ, ORVANT_COMPLETIONS=str(COMPLETIONS), ORVANT_HITS=str(hits), TERM="xterm",
                   ZDOTDIR=scratch)
        shell = subprocess.Popen(["zsh", "-f", "-i"], stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                                 start_new_session=True)
        os.close(slave)
        try:
            os.write(master, b"source " + shlex.quote(str(setup)).encode() + b"\r" + line.encode() + b"\t")
            shown = b""
            deadline = time.monotonic() + 30  # a hang guard: the setup ends the shell
            while shell.poll() is None and time.monotonic() < deadline:
                if select.select([master], [], [], 0.1)[0]:
                    try:
                        shown += os.read(master, 65536)
                    except OSError:  # EIO: the shell has closed the terminal
                        break
            try:
                shell.wait(timeout=max(deadline - time.monotonic(), 0.1))
            except subprocess.TimeoutExpired:
                shell.kill()
                shell.wait()
                raise AssertionError(f"zsh did not end after completing {line!r}: {shown!r}") from None
        finally:
            os.close(master)
        return sorted(entry for entry in hits.read_text().split("\n") if entry)


def shell_line(words):
    """The words as typed on a command line (the command first, as a path)."""
    return " ".join([shlex.quote(words[0]), *words[1:]])


# The levels a PWAD holds: (the PWAD's word as typed, what is typed, the
# matches), the same in every shell.
LEVEL_CASES = [
    ("levels.wad", "", ["E1M1", "MAP01", "MAP07"]),
    ("levels.wad", "m", ["map01", "map07"]),
    ("levels.wad", "Ma", ["Map01", "Map07"]),
    ("levels.wad", "MAP0", ["MAP01", "MAP07"]),
    ("levels.wad", "e", ["e1m1"]),
    ("LEVELS.WAD", "", ["E1M1", "MAP01", "MAP07"]),
    ("other.wad", "", ["E2M2"]),
    ("info.wad", "", ["E1M4"]),
    ("empty.wad", "", []),
    ("iwad.wad", "", []),
    ("notes.txt", "", []),
    ("missing.wad", "", []),
    ("maps", "", []),
    ("My\\ Wads/Two\\ Words.wad", "", ["E3M3", "MAP09"]),
    ('"My Wads/Two Words.wad"', "m", ["map09"]),
    ("'My Wads/Two Words.wad'", "", ["E3M3", "MAP09"]),
    ("\"My Wads/it's here.wad\"", "", ["E4M4"]),
    ("My\\ Wads/it\\'s\\ here.wad", "", ["E4M4"]),
    ("maps/c:d.wad", "", ["E3M3"]),  # bash breaks its words at the colon
]

# Every other place: (the words after the command, the matches), the same in
# every shell.
PLACE_CASES = [
    (["levels.wad", "e1m1", ""], sorted(ALL_NAMES)),
    (["levels.wad", "e1m1", "e4"], [f"e4m{m}" for m in range(1, 10)]),
    (["levels.wad", "e1m1", "MAP3"], ["MAP30", "MAP31", "MAP32"]),
    (["levels.wad", "e1m1", "map1"], sorted(f"map{n}" for n in range(10, 20))),
    (["levels.wad", "e1m1", "E5"], []),
    (["levels.wad", "e1m1", "map01", ""], []),
    (["--swap", "levels.wad", ""], ["E1M1", "MAP01", "MAP07"]),
    (["--swap", "levels.wad", "map01", "m"], ["map01", "map07"]),
    (["--swap", "levels.wad", "map01", "map07", ""], []),
    (["--swap", "other.wad", "", ], ["E2M2"]),
    (["--help", ""], []),
    (["--version", ""], []),
    (["-", ], OPTIONS),
    (["--s", ], ["--swap"]),
]


class Completion(FolderTest):
    def setUp(self):
        super().setUp()
        self.folder.write("levels.wad", wadgen.level_wad([b"MAP07", b"E1M1", b"MAP01", b"E1M1"]))
        self.folder.write("Other.WAD", wadgen.level_wad([b"E2M2"]))
        self.folder.write("info.wad", wadgen.wad_bytes([(b"MAPINFO", b"map e1m4")] + wadgen.level_lumps(b"E1M4")))
        self.folder.write("empty.wad", wadgen.wad_bytes([(b"DEMO1", b"x" * 20)]))
        self.folder.write("iwad.wad", b"IWAD" + wadgen.level_wad([b"E1M1"])[4:])
        self.folder.write("notes.txt", b"")
        os.mkdir(self.folder.path / "maps")
        os.mkdir(self.folder.path / "My Wads")
        self.folder.write("My Wads/Two Words.wad", wadgen.level_wad([b"E3M3", b"MAP09"]))
        self.folder.write("My Wads/it's here.wad", wadgen.level_wad([b"E4M4"]))
        self.folder.write("maps/c:d.wad", wadgen.level_wad([b"E3M3"]))

    def each_shell(self):
        """(name, complete(words)) for each shell this machine has; bash always."""
        shells = [("bash", lambda words: bash_complete([BINARY, *words], self.folder.path)),
                  ("bash on a terminal", lambda words: bash_terminal_complete(shell_line([BINARY, *words]),
                                                                              self.folder.path))]
        if shutil.which("fish"):
            shells.append(("fish", lambda words: fish_complete(shell_line([BINARY, *words]), self.folder.path)))
        if shutil.which("zsh"):
            shells.append(("zsh", lambda words: zsh_complete(shell_line([BINARY, *words]), self.folder.path)))
        if os.environ.get("CI") == "true":
            self.assertEqual([name for name, _ in shells], ["bash", "bash on a terminal", "fish", "zsh"],
                             "CI has every shell")
        return shells

    def test_bash_first_word_folders_and_wad_files(self):
        cases = [
            ("", ["My Wads", "Other.WAD", "empty.wad", "info.wad", "iwad.wad", "levels.wad", "maps"]),
            ("My", ["My Wads"]),
            ("My\\ W", ["My Wads"]),
            ("My\\ Wads/T", ["My Wads/Two Words.wad"]),
            ('"My Wads/T', ["My Wads/Two Words.wad"]),
            ("'My Wads/T", ["My Wads/Two Words.wad"]),
            ("l", ["levels.wad"]),
            ("O", ["Other.WAD"]),
            ("m", ["maps"]),
            ("n", []),
        ]
        for typed, expected in cases:
            with self.subTest(typed=typed):
                self.assertEqual(bash_complete([BINARY, typed], self.folder.path), expected)
                self.assertEqual(bash_complete([BINARY, "--list", "levels.wad", typed], self.folder.path), expected)
                self.assertEqual(bash_complete([BINARY, "--swap", typed], self.folder.path), expected)

    def test_bash_on_a_terminal_a_name_with_a_colon(self):
        # Bash puts each match in place of the part of the word after its
        # last colon, so the matches leave out what stands before it.
        for typed, expected in [("maps/c", ["maps/c:d.wad"]), ("maps/c:", [":d.wad"]), ("maps/c:d", ["d.wad"])]:
            with self.subTest(typed=typed):
                self.assertEqual(bash_terminal_complete(shell_line([BINARY, typed]), self.folder.path), expected)

    @unittest.skipIf(shutil.which("fish") is None, "needs fish")
    def test_fish_first_word_folders_and_wad_files(self):
        cases = [
            ("", ["My Wads/", "Other.WAD", "empty.wad", "info.wad", "iwad.wad", "levels.wad", "maps/"]),
            ("My", ["My Wads/"]),
            ("My\\ Wads/T", ["My Wads/Two Words.wad"]),
            ('"My Wads/T', ["My Wads/Two Words.wad"]),
            ("l", ["levels.wad"]),
            ("o", ["Other.WAD"]),
            ("n", []),
        ]
        for typed, expected in cases:
            for before in ([], ["--list", "levels.wad"], ["--swap"]):
                with self.subTest(typed=typed, before=before):
                    line = shell_line([BINARY, *before, typed])
                    self.assertEqual(fish_complete(line, self.folder.path), expected)

    @unittest.skipIf(shutil.which("zsh") is None, "needs zsh")
    def test_zsh_first_word_folders_and_wad_files(self):
        # zsh adds the names within their folder, quoted as the line needs them.
        cases = [
            ("", ["My\\ Wads", "Other.WAD", "empty.wad", "info.wad", "iwad.wad", "levels.wad", "maps"]),
            ("My", ["My\\ Wads"]),
            ("My\\ Wads/T", ["Two\\ Words.wad"]),
            ('"My Wads/T', ["Two Words.wad"]),
            ("l", ["levels.wad"]),
            ("O", ["Other.WAD"]),
            ("n", []),
        ]
        for typed, expected in cases:
            for before in ([], ["--list", "levels.wad"], ["--swap"]):
                with self.subTest(typed=typed, before=before):
                    line = shell_line([BINARY, *before, typed])
                    self.assertEqual(zsh_complete(line, self.folder.path), expected)

    def test_the_levels_the_pwad_holds(self):
        for shell, complete in self.each_shell():
            for wad, typed, expected in LEVEL_CASES:
                with self.subTest(shell=shell, wad=wad, typed=typed):
                    self.assertEqual(complete([wad, typed]), expected)

    def test_every_other_place(self):
        for shell, complete in self.each_shell():
            for words, expected in PLACE_CASES:
                with self.subTest(shell=shell, words=words):
                    self.assertEqual(complete(words), expected)


if __name__ == "__main__":
    unittest.main()
