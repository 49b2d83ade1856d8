"""The cases every emulator runs CLOCK.EXE through, written once: each layer
(DOSBox, DOSBox-X, QEMU under the DOS stand-in) derives a class of its own
from EmulatorCases with the machine it runs them on, and judges there what
only its machine can tell.

A case is a list of steps: `Run`s of CLOCK and the DOS tools by the name of
their option (--clock, --snap, --kept, ...), and `Shell` lines, which only a
DOS shell runs (the stand-in has none and skips them). A layer gives:

    start(steps, quiet=False, **machine)   the run; quiet: a shell echoes nothing
    exit_code(run)      that Run's exit code, None when it never ended
    judge_resident(run, exe)              what the layer sees of a clock installed
    judge_installation(before, snaps, clock, column, row, textmode)
    judge_rejection(index, steps, post, number, echo, message_ok)
    CODE_PAGE           the code page the messages show in, None: no code pages
    BETWEEN_SNAPSHOTS, AFTER_SNAPSHOTS    Shell lines of the installed case
    TICK_IN_TICK_MACHINE                  start()'s options for the nested ticks
"""

import argparse
import json
import os
import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
from tools.dosbox import snapshot  # noqa: E402
from tests.end_to_end import foreground  # noqa: E402
from tests.tables.clock_messages import MESSAGES  # noqa: E402
from tests.end_to_end.judged_case import JudgedCase, needs  # noqa: E402
from tests.end_to_end.screen_judges import clock_in_time, message_under  # noqa: E402

PARAMETER_CASES = os.path.join(HERE, "..", "tables", "parameter_cases.json")

# Where the foreground programs' cases put the clock: on a row the shell
# leaves alone, right of its echoed commands.
FOREGROUND_CLOCK = (61, 4)
MONOCHROME_MODE = 7


def rejected_tails():
    """(tail as DOS passes it, message number) of the command lines that the
    end-to-end layers run; interval 0 where the interval is not the bad
    word, so that a clock installed by mistake draws on the next tick."""
    with open(PARAMETER_CASES) as f:
        rows = json.load(f)
    return [(row["tail"], row["rejects"]) for row in rows if row.get("end_to_end")]


def options_parser():
    """The command line every emulator layer's cases take: the programs
    they run; a layer adds what only its machine needs."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--clock")
    parser.add_argument("--snap")
    for tool, what in foreground.PROGRAMS.items():
        parser.add_argument("--" + tool, help="%s.COM, %s" % (tool.upper(), what))
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    return parser


class Run:
    """A program with its words as typed after its name; `code`: its exit
    code is asked for (a shell tells it exactly up to this number, 1 for
    True)."""

    def __init__(self, tool, words="", code=False, via=None):
        self.tool, self.words, self.code, self.via = tool, words, code, via

    def command(self, folder=""):
        """The command line, as the prompt echoes it after C:\\>; `folder`
        goes in front of the program's name."""
        name = folder + self.tool.upper()
        return ("%s %s" % (self.via, name) if self.via else name) + (" " + self.words if self.words else "")


class Shell:
    """Batch lines for a DOS shell."""

    def __init__(self, *lines):
        self.lines = list(lines)


class EmulatorCases(JudgedCase):
    NEEDS = ("clock", "snap")
    CODE_PAGE = 866
    BETWEEN_SNAPSHOTS = AFTER_SNAPSHOTS = ()
    TICK_IN_TICK_MACHINE = {}

    def tool(self, name):
        return getattr(self.options, name)

    def loaded(self, name):
        snap = self.machine.snapshot(name)
        self.expect(snap is not None, "%s was not written: the DOS commands did not get that far" % name)
        return snap

    def clock_exe(self):
        with open(self.options.clock, "rb") as f:
            return f.read()

    def judge_resident(self, run, exe):
        pass

    def installed(self, textmode=None, size=(80, 25), column=60, row=2, video_mode=None, **machine):
        """Right at its place, in time and moving, with the cursor and vector
        08h left as they were found, on a screen that a mode tool (TEXTMODE
        with these words) may have set first, of this size; `video_mode` is
        the mode CLOCK finds, where the layer knows it."""
        first = [Run("textmode", textmode)] if textmode else []
        clock = Run("clock", "%d %d 1" % (column, row), code=True)
        snaps = [Run("snap", r"40 D:\FIRST.BIN"), Run("snap", r"60 D:\SECOND.BIN")]
        self.start(first + [Run("snap", r"0 D:\BEFORE.BIN"), clock, snaps[0],
                            Shell(*self.BETWEEN_SNAPSHOTS), snaps[1], Shell(*self.AFTER_SNAPSHOTS)], **machine)
        code = self.exit_code(clock)
        self.expect(code == 0, "exit code after installation: %r, expected 0" % code)
        self.judge_resident(clock, self.clock_exe())
        before = self.loaded("BEFORE.BIN")
        after = [self.loaded("FIRST.BIN"), self.loaded("SECOND.BIN")]
        self.show(*after)
        if before is not None:
            self.expect((before.columns, before.screen_rows) == size, "the screen is %d x %d at CLOCK's start, "
                        "not %d x %d" % ((before.columns, before.screen_rows) + size))
        for run, snap in zip(snaps, after):
            if snap is None:
                continue
            self.expect((snap.columns, snap.screen_rows) == size, "%s: the screen is %d x %d, not %d x %d"
                        % ((snap.name, snap.columns, snap.screen_rows) + size))
            if video_mode is not None:
                self.expect(snap.mode == video_mode, "%s: video mode %d, not %d" % (snap.name, snap.mode, video_mode))
            clock_in_time(self, snap, column, row)
            # A drawing that scrolls up stays on screen in the clock's
            # column until it leaves the top.
            others = [c for c in snapshot.find_clocks(snap) if c[:2] != (column, row)
                      and not (self.BETWEEN_SNAPSHOTS and c[0] == column and c[1] < row)]
            self.expect(not others, "%s: a time drawn elsewhere too: %r" % (snap.name, others))
            # The shells and the stand-in write in attribute 07h (a mode set
            # clears the screen in it), so that is what stood under the
            # cursor when CLOCK started.
            attrs = snap.attributes(column, row, 8)
            self.expect(attrs == [0x07] * 8, "%s: clock attributes %s, expected 07h for all eight"
                        % (snap.name, " ".join("%02Xh" % a for a in attrs)))
            # The cursor stands where the prompt left it for SNAP, under its
            # echoed command line, and stays there while the clock draws.
            col0, row0 = snap.cursor_start
            echoed = snap.text(1, row0 - 1, snap.columns).rstrip() if row0 > 1 else ""
            command = "C:\\>" + run.command()
            self.expect(col0 == 1 and echoed == command, "%s: at SNAP's start the cursor was at %s, not under %r "
                        "(row above: %r)" % (snap.name, snap.cursor_start, command, echoed))
            self.expect(snap.cursor == snap.cursor_start, "%s: cursor moved from %s to %s during the wait"
                        % (snap.name, snap.cursor_start, snap.cursor))
            self.expect(snap.vector == snap.vector_start, "%s: vector 08h changed during the wait" % snap.name)
        self.judge_installation(before, after, clock, column, row, textmode)
        if None not in after:
            self.expect(after[0].text(column, row, 8) != after[1].text(column, row, 8),
                        "the clock did not move between the two snapshots")
        self.show(before)

    def test_bad_parameter(self):
        """Each command line of the table refused with its parameter's
        message on the row under the command, exit code 1, vector 08h
        untouched and no clock drawn."""
        tails = rejected_tails()
        steps = []
        for i, (tail, _) in enumerate(tails):
            if tail and not tail.startswith(" "):
                raise ValueError("a tail that the prompt does not echo as typed: %r" % tail)
            steps += [Shell("CLS"), Run("snap", r"0 D:\PRE%d.BIN" % i), Run("clock", tail[1:], code=True),
                      Run("snap", r"40 D:\POST%d.BIN" % i)]
        self.start(steps)
        for i, (tail, number) in enumerate(tails):
            clock = steps[4 * i + 2]
            case = "CLOCK %r" % tail[1:]
            pre, post = self.loaded("PRE%d.BIN" % i), self.loaded("POST%d.BIN" % i)
            code = self.exit_code(clock)
            if None in (pre, post, code):
                self.expect(code is not None, "%s: it never ended" % case)
                continue
            # The screen of a command line that failed is shown, not all four.
            failed = self.failed
            self.failed = False
            self.expect(code == 1, "%s: exit code %s, expected 1" % (case, code))
            echo = "C:\\>" + clock.command()
            message_ok = message_under(self, post, case, echo, MESSAGES[number], code_page=self.CODE_PAGE)
            self.judge_rejection(i, steps, post, number, echo, message_ok)
            self.expect(not snapshot.find_clocks(post), "%s: a clock is drawn: %r" % (case, snapshot.find_clocks(post)))
            self.expect(post.vector == pre.vector_start, "%s: vector 08h %04X:%04X after CLOCK, %04X:%04X before"
                        % ((case,) + post.vector + pre.vector_start))
            if self.failed:
                self.show(post)
            self.failed = self.failed or failed

    def test_hidden_cursor(self, hidden=(1, 26)):
        """A program that hides its cursor off the screen (here on the row
        below the last) finds it still there after the clock has drawn. The
        wait of five seconds makes a clock that did not draw during it lag
        too far."""
        column, row = 73, 5
        self.start([Run("clock", "%d %d 1" % (column, row)),
                    Run("snap", r"91 D:\HIDDEN.BIN %d %d" % (hidden[0] - 1, hidden[1] - 1))])
        snap = self.loaded("HIDDEN.BIN")
        if snap is None:
            return
        self.show(snap)
        self.expect(snap.cursor_start == hidden, "SNAP put the cursor at %s, not %s" % (snap.cursor_start, hidden))
        clock_in_time(self, snap, column, row)
        self.expect(snap.cursor == hidden, "after the clock drew the cursor is at %s, not hidden at %s"
                    % (snap.cursor, hidden))

    def beside(self, program, words, result, judge, judge_args=(), set_up=None, clock=True, **machine):
        """CLOCK installed, then a foreground program (after its set-up,
        which ends with exit code 0 when the machine has what it needs),
        judged by the result file it writes; `words` name the clock's
        {column} and {row}. Gives the result file's bytes. Without `clock`
        the program runs alone and must pass with nothing drawn: the
        control that shows a failure beside CLOCK to be CLOCK's, not the
        program's or the machine's."""
        column, row = FOREGROUND_CLOCK
        first = [Run(program, set_up, code=True)] if set_up else []
        installed = [Run("clock", "%d %d 1" % (column, row), code=True)] if clock else []
        self.start(first + installed + [Run(program, words.format(column=column, row=row)),
                                        Run("snap", r"0 D:\SCREEN.BIN")], quiet=True, **machine)
        if first:
            code = self.exit_code(first[0])
            if not self.expect(code == 0, "%s could not set up (exit code %r): the machine lacks what it needs"
                               % (first[0].command(), code)):
                return None
        for run in installed:
            code = self.exit_code(run)
            self.expect(code == 0, "exit code after installation: %r, expected 0" % code)
            self.judge_resident(run, self.clock_exe())
        path = self.machine.path(result)
        data = None
        if self.expect(os.path.exists(path), "%s was not written: its program never got that far" % result):
            with open(path, "rb") as f:
                data = f.read()
            for failure in judge(data, *judge_args, clock=clock):
                self.expect(False, "%s: %s" % (result, failure))
        self.show(self.machine.snapshot("SCREEN.BIN"))
        return data

    def kept_screen(self, mode, clock=True):
        """A screen kept by a mode set with bit 7 (83h, 87h) stays as it is
        under a clock started on it, and the clock draws in that mode's text
        memory."""
        self.beside("kept", "%d {column} {row} 40" % mode, "KEPT.BIN", foreground.judge_kept, (mode,),
                    set_up=str(mode), clock=clock)

    @needs("kept")
    def test_kept_screen_83h(self):
        self.kept_screen(3)

    @needs("kept")
    def test_kept_screen_87h(self):
        self.kept_screen(MONOCHROME_MODE)

    @needs("kept")
    def test_kept_screen_83h_alone(self):
        self.kept_screen(3, clock=False)

    @needs("kept")
    def test_kept_screen_87h_alone(self):
        self.kept_screen(MONOCHROME_MODE, clock=False)

    def tick_in_tick(self, clock=True):
        """NEST above CLOCK hands it every tick with interrupts enabled, and
        its video BIOS hook enables them and waits for ticks inside the
        drawing, three a call: the seven calls of a drawing outlast its
        one-second interval, so a second is counted during a drawing and
        drawings follow one another. The machine lives, every tick is
        counted and handed on once, and no torn time shows. A hang ends at
        the layer's limit, NEST's heartbeat telling how far it got."""
        data = self.beside("nest", "{column} {row} 182 3", "NEST.BIN", foreground.judge_nest, clock=clock,
                           **self.TICK_IN_TICK_MACHINE)
        if data is not None and foreground.nest_record(data).state != 0:
            self.expect(self.machine.snapshot("SCREEN.BIN") is not None, "the DOS prompt did not go on after NEST")
        if data is not None:
            self.show(foreground.describe_nest(data))

    @needs("nest")
    def test_tick_in_tick(self):
        self.tick_in_tick()

    @needs("nest")
    def test_tick_in_tick_alone(self):
        self.tick_in_tick(clock=False)

    def crtc_index(self, clock=True):
        """A program's index to the CRT controller, written a tick before
        its value, still selects the register when the value comes, over
        drawings."""
        self.beside("crtc", "{column} {row} 91", "CRTC.BIN", foreground.judge_crtc, clock=clock)

    @needs("crtc")
    def test_crtc_index(self):
        self.crtc_index()

    @needs("crtc")
    def test_crtc_index_alone(self):
        self.crtc_index(clock=False)
