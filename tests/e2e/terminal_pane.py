"""The tmux panes the terminal suites run the tool in: a tmux server of its
own for each pane, every server stopped whatever the suite's outcome (and
by the hang guard of a suite that hangs), the script a pane runs, and the
one question a rename asks there."""
import atexit
import faulthandler
import os
import shlex
import shutil
import subprocess
import sys
import threading
import time

from orvant_run import BINARY, SAMPLE

BANNER_ROWS = ["", "Tarvel    Zendrel   v1.1   22.9.95", ""]
# The hang guard: a suite that starts panes and is still running this long
# after its first one has hung; it stops its tmux servers and fails.
SUITE_SECONDS = 300
# What each pane's script leaves behind it for the test, removed before a
# new pane in the same folder starts, so that a run that failed cannot pass
# for the next one.
SCRIPT_RECORDS = ("pid", "status", "stty.txt", "log.txt", "done")


class TmuxServers:
    """The tmux servers this process has started, each stopped by the test
    that started it (Pane.close, as a cleanup), at the process's exit, by
    the hang guard, and, should the process be killed, by a job of the server
    itself that watches for the process to be gone."""

    running = set()
    guard = None

    @classmethod
    def starting(cls, socket):
        cls.running.add(socket)

    @classmethod
    def started(cls, socket):
        tmux = shutil.which("tmux")
        # One shell, which the server ends when it is stopped first.
        watch = (f"exec > /dev/null 2>&1; while kill -0 {os.getpid()}; do sleep 1; done; "
                 f"exec {shlex.quote(tmux)} -L {socket} kill-server")
        subprocess.run([tmux, "-L", socket, "run-shell", "-b", watch], check=True, timeout=30)
        if cls.guard is None:
            cls.guard = threading.Timer(SUITE_SECONDS, cls.hung)
            cls.guard.daemon = True
            cls.guard.start()

    @classmethod
    def stop(cls, socket):
        cls.running.discard(socket)
        subprocess.run(["tmux", "-L", socket, "kill-server"], stderr=subprocess.DEVNULL, timeout=30)

    @classmethod
    def stop_all(cls):
        for socket in list(cls.running):
            cls.stop(socket)

    @classmethod
    def hung(cls):
        print(f"\nhang guard: the suite still runs {SUITE_SECONDS} s after its first pane; where it waits:",
              file=sys.stderr, flush=True)
        faulthandler.dump_traceback(all_threads=True)
        cls.stop_all()
        os._exit(1)


atexit.register(TmuxServers.stop_all)


class Pane:
    """A tmux server of its own with one pane (80 x 25 unless told) running a
    script. A wait for what the pane shows fails after patience seconds."""

    def __init__(self, folder, script, width=80, height=25, patience=20):
        self.folder = folder
        self.height = height
        self.patience = patience
        self.socket = f"orvant-test-{os.getpid()}-{time.monotonic_ns()}"
        conf = folder.write("tmux.conf", b"set -g status off\nset -g default-terminal screen\n")
        runner = folder.write("run.sh", script.encode())
        for name in SCRIPT_RECORDS:
            (folder.path / name).unlink(missing_ok=True)
        TmuxServers.starting(self.socket)
        self.tmux("-f", str(conf), "new-session", "-d", "-x", str(width), "-y", str(height),
                  "-c", str(folder.path), f"env LANG=C.UTF-8 LC_ALL=C.UTF-8 sh {shlex.quote(str(runner))}")
        TmuxServers.started(self.socket)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True, text=True,
                              stdout=subprocess.PIPE, timeout=30).stdout

    def rows(self):
        return self.tmux("capture-pane", "-p").split("\n")[:self.height]

    def cursor(self):
        x, y, visible, upper, lower = self.tmux(
            "display-message", "-p",
            "#{cursor_x} #{cursor_y} #{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}").split()
        return {"row": int(y) + 1, "column": int(x) + 1, "visible": visible == "1",
                "region": (int(upper) + 1, int(lower) + 1)}

    def send(self, *keys):
        self.tmux("send-keys", *keys)

    def wait_for_question(self):
        self.wait_for(lambda: any(r.endswith("? [Y/N]") for r in self.rows()), "the question")

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + self.patience
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.05)
        raise AssertionError(f"timed out after {self.patience} s waiting for {what}; {self.records()}pane:\n"
                             + "\n".join(self.rows()))

    def records(self):
        """What the pane's script has left so far, for a failure's message."""
        left = [f"{name}: {(self.folder.path / name).read_text().strip()!r}" for name in SCRIPT_RECORDS
                if (self.folder.path / name).exists()]
        return "".join(line + "; " for line in left) or "no records from the script yet; "

    def close(self):
        TmuxServers.stop(self.socket)


def run_script(args, start_row, before="", piped=None):
    """Clears the pane, puts the cursor on start_row, runs orvant (its input
    piped from printf when piped is given), then records its exit status and
    the terminal's modes without drawing."""
    command = " ".join(shlex.quote(a) for a in [BINARY, *args])
    pipe = f"printf {shlex.quote(piped)} | " if piped is not None else ""
    return f"""printf '\\033[H\\033[2J{before}\\033[{start_row};1H'
{pipe}sh -c 'echo $$ > pid; exec {command}'
echo $? > status
stty -a > stty.txt
: > done
exec sleep 600
"""


def question(folder, start):
    """The rename of the sample's E1M1 to MAP01, into the other game, up to
    its question: writes x.wad, starts a pane by start(args) and waits until
    the question shows; returns (pane, path of x.wad)."""
    path = folder.write("x.wad", SAMPLE)
    pane = start(["x.wad", "e1m1", "map01"])
    pane.wait_for_question()
    return pane, path
