#!/usr/bin/env python3
"""Runs DOS commands in DOSBox or DOSBox-X and reads back what SNAP.COM wrote.

DOSBox's own exit code is always 0, so everything a test learns comes back
through files that the DOS side writes into the folder mounted as D:, where
the test tools are too.

Used as a module by the tests, and from the command line by the tools:

    dosbox_run.py [--put FILE]... [--tool FILE]... [--date "YYYY-MM-DD HH:MM"] [--window | --xvfb]
                  [--stay [--for S | --until NAME] [--then CMD]] [--real-time]
                  [--show SNAPFILE] [--timeout S] [--engine dosbox-x [--cputype T]]
                  -- COMMAND...
"""

import argparse
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from tools.dosbox import snapshot

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
# Fixed so that runs are repeatable; x10 and x20 gave the same tick counts
# run after run, x50 and above did not.
FAKE_START = "2026-01-01 12:34:56"
FAKE_SPEED = 10


def fake_start_seconds():
    return snapshot.seconds_of_clock(FAKE_START.split()[1])


def errorlevel_lines(result_file, label, exact=1):
    """Batch lines that write the last program's exit code to a file: the
    number itself up to `exact`, "N+" above it (with N = exact + 1).

    goto and not `if errorlevel 1 echo 1 > X`: DOSBox's shell creates the
    redirection's file even when the IF is false."""
    above = exact + 1
    lines = ["IF ERRORLEVEL %d GOTO %sX" % (above, label)]
    lines += ["IF ERRORLEVEL %d GOTO %s%d" % (n, label, n) for n in range(exact, 0, -1)]
    lines += ["ECHO 0 > %s" % result_file, "GOTO %sE" % label,
              ":%sX" % label, "ECHO %d+ > %s" % (above, result_file), "GOTO %sE" % label]
    for n in range(exact, 0, -1):
        lines += [":%s%d" % (label, n), "ECHO %d > %s" % (n, result_file), "GOTO %sE" % label]
    lines.append(":%sE" % label)
    return lines


ENGINES = ("dosbox", "dosbox-x")
DOSBOX_X_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dosbox_x.js")
# dosbox_x.js's status when the emulator itself crashed before the files came
# back: its Asyncify build traps now and then, in DOSBox-X's own code that
# reads guest memory or calls the BIOS (seen in its LOADHIGH and MODE).
DOSBOX_X_CRASHED_STATUS = 3
# Runs after the first one that a crash of the emulator earns. Only a crash:
# a run that ended with a wrong screen or a missing file is judged as it is.
DOSBOX_X_RETRIES = 2
# For the retry's own test: DOSBOX_X_TRAP (a kind dosbox_x.js knows) reaches
# only the first DOSBOX_X_TRAP_RUNS runs of a case, every run when unset.
TRAP_VARIABLE, TRAP_RUNS_VARIABLE = "DOSBOX_X_TRAP", "DOSBOX_X_TRAP_RUNS"
# DOSBox-X runs the commands from a batch file on D: and writes this last.
FINISHED = "FINISHED.TXT"
# The test tools and the files they write are on D:, so that C: holds only
# what a user would put there.
TOOLS_PATH = "@set PATH=Z:\\;D:\\"


def config_text(drive_c, drive_d, commands, exit_at_end=True):
    lines = [
        "[sdl]", "fullscreen=false", "output=surface", "autolock=false",
        "[dosbox]", "machine=svga_s3", "memsize=16",
        "[render]", "frameskip=0", "aspect=false", "scaler=none",
        "[cpu]", "core=auto", "cycles=auto",
        "[mixer]", "nosound=true",
        "[midi]", "mpu401=none", "mididevice=none",
        "[sblaster]", "sbtype=none", "oplmode=none",
        "[gus]", "gus=false",
        "[speaker]", "pcspeaker=false", "tandy=off", "disney=false",
        "[joystick]", "joysticktype=none",
        "[serial]", "serial1=disabled", "serial2=disabled", "serial3=disabled", "serial4=disabled",
        "[dos]", "keyboardlayout=none",
        "[autoexec]",
        # DOSBox starts in code page 437, where the Russian messages are
        # garbage; keyb loads 866 and its font. Its own line is kept off
        # the screen.
        "@keyb ru 866 > NUL",
        '@mount d "%s" > NUL' % drive_d,
        TOOLS_PATH,
        # Quiet too: its line and DOSBox's answer name the host's folder.
        '@mount c "%s" > NUL' % drive_c,
        "c:",
    ]
    lines += commands
    if exit_at_end:
        lines.append("exit")
    return "\n".join(lines) + "\n"


def dosbox_x_config_text(cputype):
    # The folder DOSBox-X starts in holds c/ and d/. Its keyb must run from a
    # batch file: in [autoexec] itself it ends the autoexec.
    return "\n".join([
        "[sdl]", "autolock=false",
        "[dosbox]", "machine=svga_s3", "memsize=16",
        # The normal core is the one that plays the older processors.
        "[cpu]", "core=normal", "cputype=%s" % (cputype or "auto"), "cycles=auto",
        "[mixer]", "nosound=true",
        "[sblaster]", "sbtype=none",
        "[speaker]", "pcspeaker=false",
        "[autoexec]",
        "@mount d d > NUL",
        TOOLS_PATH,
        "mount c c",
        "c:",
        r"@call D:\RUN.BAT",
    ]) + "\n"


def batch_text(commands):
    lines = ["@keyb ru 866 > NUL"] + commands + [r"@echo end > D:\%s" % FINISHED]
    return "".join(line + "\r\n" for line in lines).encode("cp866")


class ScratchRun:
    """A scratch folder for one run of an emulator, gone when the run is
    done unless kept, and the files the DOS side wrote, read from it by
    their DOS names (each emulator's path() says where they are)."""

    def __init__(self, prefix, keep=False):
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.keep = keep
        self.seconds = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.keep:
            print("kept", self.root, file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def read_text(self, name):
        """Content of a file the DOS side wrote, or None when there is none."""
        try:
            with open(self.path(name), "rb") as f:
                return f.read().decode("cp866").strip()
        except FileNotFoundError:
            return None

    def snapshot(self, name):
        return snapshot.Snapshot.load(self.path(name)) if os.path.exists(self.path(name)) else None


class EmulatorCrashed(RuntimeError):
    """DOSBox-X crashed on every run it was given; the message says how, in one line."""


class DosBox(ScratchRun):
    """Scratch folders mounted as C: and D: and one run of DOSBox over them.

    The engine is Debian's DOSBox or DOSBox-X in WebAssembly under Node; the
    tools go on D: and the files they write are read from there. DOSBox-X
    takes a processor type, and runs in real time."""

    def __init__(self, keep=False, engine="dosbox", cputype=None):
        if engine not in ENGINES:
            raise ValueError("engine %r is none of %s" % (engine, ", ".join(ENGINES)))
        if cputype and engine != "dosbox-x":
            raise ValueError("only DOSBox-X takes a processor type")
        super().__init__("dosbox-run-", keep)
        self.engine, self.cputype = engine, cputype
        # C: alone in a folder of its own: that folder is C:'s "..", and the
        # config and log written beside it must not change its date.
        self.drives = os.path.join(self.root, "drive")
        self.drive_c = os.path.join(self.drives, "c")
        self.drive_d = os.path.join(self.drives, "d")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.drive_c)
        os.mkdir(self.drive_d)
        os.mkdir(self.home)
        self.log = os.path.join(self.root, "dosbox.log")

    def put(self, path, name=None):
        name = (name or os.path.basename(path)).upper()
        shutil.copy2(path, os.path.join(self.drive_c, name))

    def put_tool(self, path):
        """A test tool, on D:, which is on the PATH."""
        shutil.copy2(path, os.path.join(self.drive_d, os.path.basename(path).upper()))

    def date_files(self, when):
        """Gives C: and everything in it this modification time (UTC, as
        DOSBox sees it under faketime), for a listing that is the same on
        every run."""
        stamp = when.replace(tzinfo=datetime.timezone.utc).timestamp()
        for name in os.listdir(self.drive_c) + [os.curdir, os.pardir]:
            os.utime(os.path.join(self.drive_c, name), (stamp, stamp))

    def path(self, name):
        """Host path of a file on D:, named with or without D:\\ in front."""
        name = name.upper()
        if name.startswith("D:\\"):
            name = name[3:]
        return os.path.join(self.drive_d, name)

    def environment(self, window, fake_time):
        env = dict(os.environ)
        env["HOME"] = self.home          # keeps DOSBox away from the user's ~/.dosbox
        if not window:
            env["SDL_VIDEODRIVER"] = "dummy"
        env["SDL_AUDIODRIVER"] = "dummy"
        if fake_time:
            if not os.path.exists(FAKETIME_LIB):
                raise RuntimeError("%s is missing: install Debian's faketime" % FAKETIME_LIB)
            env["TZ"] = "UTC"            # the faked start is the time DOS reads
            env["LD_PRELOAD"] = FAKETIME_LIB
            env["FAKETIME"] = "@%s x%d" % (FAKE_START, FAKE_SPEED)
            # The speed-up must reach DOSBox's sleeps and its tick source alike.
            env.pop("FAKETIME_DONT_FAKE_MONOTONIC", None)
        return env

    def command(self, commands, exit_at_end):
        conf = os.path.join(self.root, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(config_text(self.drive_c, self.drive_d, commands, exit_at_end))
        return ["dosbox", "-conf", conf]

    def dosbox_x_command(self, commands, timeout):
        if shutil.which("node") is None:
            raise RuntimeError("node is not installed: tools/install-deps.sh test installs it")
        conf = os.path.join(self.root, "dosbox-x.conf")
        with open(conf, "w") as f:
            f.write(dosbox_x_config_text(self.cputype))
        with open(os.path.join(self.drive_d, "RUN.BAT"), "wb") as f:
            f.write(batch_text(commands))
        return ["node", DOSBOX_X_SCRIPT, self.drives, conf, "d/" + FINISHED, str(timeout), self.log]

    def run(self, commands, timeout=30, window=False, fake_time=True):
        """Runs the commands and waits for DOSBox to end; returns wall seconds.
        DOSBox-X has neither a window nor faked time here."""
        start = time.monotonic()
        if self.engine == "dosbox-x":
            try:
                self.run_dosbox_x(self.dosbox_x_command(commands, timeout), timeout)
            finally:
                self.seconds = time.monotonic() - start
            return self.seconds
        if shutil.which("dosbox") is None:
            raise RuntimeError("dosbox is not installed")
        with open(self.log, "wb") as log:
            try:
                subprocess.run(self.command(commands, True), stdout=log, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, timeout=timeout,
                               env=self.environment(window, fake_time))
            except subprocess.TimeoutExpired:
                log.write(b"\n*** DOSBox killed after %d s\n" % timeout)
        self.seconds = time.monotonic() - start
        return self.seconds

    def run_dosbox_x(self, command, timeout):
        """Runs Node with DOSBox-X, and again from the same files when the
        emulator crashed, at most DOSBOX_X_RETRIES times; says so on stdout.
        Raises EmulatorCrashed when every run crashed."""
        # The files as they were before the first run: a crash can come while
        # they are being copied back.
        given = os.path.join(self.root, "given")
        shutil.rmtree(given, ignore_errors=True)
        shutil.copytree(self.drives, given)
        trap_runs = os.environ.get(TRAP_RUNS_VARIABLE)
        runs = DOSBOX_X_RETRIES + 1
        for run in range(1, runs + 1):
            env = dict(os.environ)
            if trap_runs is not None and run > int(trap_runs):
                env.pop(TRAP_VARIABLE, None)
            # Its own timeout is for the commands; this one for a Node that hangs.
            try:
                node = subprocess.run(command, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      timeout=timeout + 30, env=env)
            except subprocess.TimeoutExpired as e:
                sys.stderr.write((e.stderr or b"").decode("utf-8", "replace"))
                with open(self.log, "ab") as log:
                    log.write(b"\n*** Node killed after %d s\n" % (timeout + 30))
                return
            errors = node.stderr.decode("utf-8", "replace")
            if node.returncode != DOSBOX_X_CRASHED_STATUS:
                sys.stderr.write(errors)
                return
            said = [line for line in errors.splitlines() if line.startswith("emulator crashed: ")]
            why = said[-1][len("emulator crashed: "):] if said else "exit status %d" % node.returncode
            if run == runs:
                raise EmulatorCrashed("DOSBox-X crashed on each of its %d runs, last: %s" % (runs, why))
            print("DOSBox-X crashed on run %d of at most %d (%s): running it again from scratch"
                  % (run, runs, why), flush=True)
            os.replace(self.log, "%s.%d" % (self.log, run))
            shutil.rmtree(self.drives)
            shutil.copytree(given, self.drives)

    def start(self, commands, window=True, fake_time=False):
        """Starts DOSBox staying at the prompt after the commands; returns the Popen."""
        if self.engine != "dosbox":
            raise ValueError("only Debian's DOSBox stays at the prompt here")
        log = open(self.log, "wb")
        return subprocess.Popen(self.command(commands, False), stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=self.environment(window, fake_time))

    def wait_for(self, proc, name, timeout):
        """Waits until the DOS side has written this file to D:; False when
        DOSBox ended or the time ran out first."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.path(name)):
            if proc.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        return True

    def log_tail(self, lines=15):
        try:
            with open(self.log, "rb") as f:
                return "\n".join(f.read().decode("utf-8", "replace").splitlines()[-lines:])
        except FileNotFoundError:
            return "(no log)"


# A child process, so that a display that never answers costs only the
# timeout: XOpenDisplay itself has none.
DISPLAY_PROBE = """
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
sys.exit(0 if x11.XOpenDisplay(None) else 1)
"""


def display_answers(display, timeout):
    """Whether an X client can open this display within the timeout."""
    try:
        return subprocess.run([sys.executable, "-c", DISPLAY_PROBE], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, DISPLAY=display), timeout=timeout).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def start_xvfb(scratch, screen="640x400x24"):
    """Starts Xvfb on a free display and waits until a client can open it;
    gives its process and the display. The screen is DOSBox's by default:
    an 80 x 25 text screen is 640 x 400 pixels in DOSBox's window, and with
    no window manager the window sits at the top left: the root window is
    the picture. -noreset: otherwise the
    server resets when the probe's connection closes, and a client that
    connects during the reset (DOSBox, at once) is refused."""
    display_file = os.path.join(scratch, "display")
    log_file = os.path.join(scratch, "xvfb.log")
    with open(display_file, "w") as out, open(log_file, "w") as log:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", screen, "-noreset",
                                 "-nolisten", "tcp"], pass_fds=[out.fileno()],
                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and xvfb.poll() is None:
        with open(display_file) as f:
            number = f.read().strip()
        if number and display_answers(":" + number, 2):
            return xvfb, ":" + number
        time.sleep(0.1)
    xvfb.kill()
    xvfb.wait()
    with open(log_file) as f:
        raise RuntimeError("Xvfb gave no display that answers; it said:\n" + f.read())


def stay(box, args):
    # SIGTERM to us must not leave DOSBox running with nobody to end it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    proc = box.start(args.commands, window=args.window, fake_time=not args.real_time)
    status = 0
    try:
        if args.until:
            if not box.wait_for(proc, args.until, args.timeout):
                print("%s was not written; DOSBox said:\n%s" % (args.until, box.log_tail()), file=sys.stderr)
                return 1
            if args.then:
                status = subprocess.run(args.then, shell=True).returncode
        else:
            proc.wait(timeout=args.for_seconds)
    except subprocess.TimeoutExpired:
        if args.then:
            status = subprocess.run(args.then, shell=True).returncode
    finally:
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    return status


def session(box, args):
    if args.stay:
        return stay(box, args)
    box.run(args.commands, timeout=args.timeout, window=args.window, fake_time=not args.real_time)
    if args.show:
        snap = box.snapshot(args.show)
        if snap is None:
            print("no %s was written; DOSBox said:\n%s" % (args.show, box.log_tail()), file=sys.stderr)
            return 1
        print("\n".join(line.rstrip() for line in snap.rows()))
        print("cursor at column %d, row %d" % snap.cursor)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--put", action="append", default=[], help="file to copy into C:")
    parser.add_argument("--tool", action="append", default=[], help="test tool to copy into D:, which is on the PATH")
    parser.add_argument("--window", action="store_true", help="show DOSBox's window")
    parser.add_argument("--xvfb", action="store_true",
                        help="the window on an Xvfb display of its own, named in DISPLAY for --then")
    parser.add_argument("--stay", action="store_true",
                        help="stay at the DOS prompt after the commands, until DOSBox is closed")
    parser.add_argument("--for", dest="for_seconds", type=float,
                        help="with --stay: end DOSBox after this many seconds")
    parser.add_argument("--until", help="with --stay: end DOSBox once the DOS side has written this file to D:")
    parser.add_argument("--then", help="with --for or --until: shell command to run just before DOSBox is ended")
    parser.add_argument("--date", type=datetime.datetime.fromisoformat,
                        help="modification time of C: and the files put there")
    parser.add_argument("--real-time", action="store_true", help="no faketime: DOSBox shows the host's time")
    parser.add_argument("--show", help="SNAP.COM file to print as UTF-8 text after the run")
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--engine", choices=ENGINES, default="dosbox")
    parser.add_argument("--cputype", help="DOSBox-X's processor: 8086, 286, 386, 486, pentium")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()

    with DosBox(keep=args.keep, engine=args.engine, cputype=args.cputype) as box:
        for p in args.put:
            box.put(p)
        for p in args.tool:
            box.put_tool(p)
        if args.date:
            box.date_files(args.date)
        xvfb = None
        if args.xvfb:
            xvfb, os.environ["DISPLAY"] = start_xvfb(box.root)
            args.window = True
        try:
            return session(box, args)
        except EmulatorCrashed as e:
            print(e, file=sys.stderr)
            return 1
        finally:
            if xvfb is not None:
                xvfb.terminate()
                xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
