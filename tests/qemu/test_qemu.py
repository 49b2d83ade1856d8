#!/usr/bin/env python3
"""CLOCK.EXE on a real PC BIOS: QEMU's SeaBIOS and SeaVGABIOS, under the DOS
stand-in, judged by the files SNAP.COM and the other tools write, with the
DOSBox layer's screen judges. One case of the table below per run; --list
names them all.

    test_qemu.py --standin STANDIN.IMG --clock CLOCK.EXE --snap SNAP.COM [--textmode TEXTMODE.COM]
                 [--kept KEPT.COM] [--nest NEST.COM] [--crtc CRTC.COM] CASE
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "dosbox"))
import dosbox_run as dosbox  # noqa: E402
import foreground  # noqa: E402
import mz_resident  # noqa: E402
import qemu_run  # noqa: E402
import test_clock as judge  # noqa: E402
sys.path.insert(0, os.path.join(HERE, ".."))
import screen_judges  # noqa: E402
from qemu_run import Program  # noqa: E402

from clock_messages import MESSAGES  # noqa: E402

MONOCHROME_MODE = 7


def ran(checks, pc):
    """Whether the list ran to its end: every program loaded and ended, and
    asked for nothing the stand-in lacks."""
    checks.expect(pc.stopped == "done", "the run did not finish: %s" % pc.stopped)
    checks.expect(not pc.unsupported, "services the stand-in lacks were asked for: %s"
                  % ", ".join("INT %02Xh AX=%04Xh" % u for u in pc.unsupported))
    for i, p in enumerate(pc.programs):
        if i in pc.failed_loads:
            checks.expect(False, "%s was not loaded: %s" % (p.command, pc.failed_loads[i]))
        elif pc.stopped == "done":
            checks.expect(i in pc.ends, "%s never ended" % p.command)


def clock_installed(checks, pc, index, exe):
    """Whether program `index` stayed resident with exit code 0, keeping
    its whole block as DOS allocates it from the header; gives its end."""
    end = pc.ends.get(index)
    if not checks.expect(end is not None, "CLOCK did not end"):
        return None
    paragraphs = mz_resident.resident_bytes(exe) // 16
    checks.expect(end.how == "resident" and end.code == 0,
                  "CLOCK: %s with exit code %d, expected to stay resident with 0" % (end.how, end.code))
    checks.expect(end.keep == paragraphs and end.block == paragraphs,
                  "CLOCK asked to keep %d paragraphs and keeps %d; DOS gave it %d"
                  % (end.keep, end.block, paragraphs))
    return end


def under_command(checks, snap, command):
    """Whether SNAP started at column 1 under its own echoed command line,
    and the cursor stayed there while the clock drew."""
    col0, row0 = snap.cursor_start
    echoed = snap.text(1, row0 - 1, snap.columns).rstrip() if row0 > 1 else ""
    checks.expect(col0 == 1 and echoed == "C:\\>" + command,
                  "%s: at SNAP's start the cursor was at %s, not under %r (row above: %r)"
                  % (snap.name, snap.cursor_start, command, echoed))
    checks.expect(snap.cursor == snap.cursor_start,
                  "%s: cursor moved from %s to %s during the wait" % (snap.name, snap.cursor_start, snap.cursor))


def test_installed(pc, tools, first=(), mode=3, screen_mode=None, size=(80, 25), column=60, row=2):
    """Installed on the PC's own BIOS: the BIOS time is the RTC's, the clock
    shows it at its place and moves, vector 08h points into the block
    CLOCK keeps, and the next programs load above that block. `first` runs
    before (a mode tool), `mode` is the video mode the stand-in sets and
    `screen_mode` the one CLOCK finds, `mode` unless a tool sets another."""
    what = "installed" + (" after %s" % first[0].command if first else "") + \
        (" in mode %d" % mode if mode != 3 else "")
    checks = judge.Checks(what, pc)
    with open(tools.clock, "rb") as f:
        exe = f.read()
    snaps = [Program(tools.snap, "0 D:\\BEFORE.BIN"), Program(tools.clock, "%d %d 1" % (column, row)),
             Program(tools.snap, "40 D:\\FIRST.BIN"), Program(tools.snap, "60 D:\\SECOND.BIN")]
    pc.run(list(first) + snaps, mode=mode)
    ran(checks, pc)
    clock = clock_installed(checks, pc, len(first) + 1, exe)
    before = judge.loaded(checks, pc, "BEFORE.BIN")
    after = [judge.loaded(checks, pc, "FIRST.BIN"), judge.loaded(checks, pc, "SECOND.BIN")]
    checks.show(*after)

    if before is not None:
        checks.expect((before.columns, before.screen_rows) == size,
                      "the screen is %d x %d at CLOCK's start, not %d x %d"
                      % ((before.columns, before.screen_rows) + size))
        since_rtc = before.seconds_of_day() - dosbox.seconds_of_clock(qemu_run.RTC_BASE.strftime("%H:%M:%S"))
        checks.expect(0 <= since_rtc <= 10, "the BIOS time %s at the start is not the RTC's %s"
                      % (dosbox.clock_text(before.seconds_of_day()), qemu_run.RTC_BASE.time()))
    for i, snap in enumerate(after):
        if snap is None:
            continue
        checks.expect((snap.columns, snap.screen_rows) == size, "%s: the screen is %d x %d, not %d x %d"
                      % ((snap.name, snap.columns, snap.screen_rows) + size))
        checks.expect(snap.mode == (mode if screen_mode is None else screen_mode),
                      "%s: video mode %d" % (snap.name, snap.mode))
        screen_judges.clock_in_time(checks, snap, column, row)
        others = [c for c in dosbox.find_clocks(snap) if c[:2] != (column, row)]
        checks.expect(not others, "%s: a time drawn elsewhere too: %r" % (snap.name, others))
        attrs = snap.attributes(column, row, 8)
        # The mode set cleared the screen in 07h, and the stand-in writes
        # nothing but characters.
        checks.expect(attrs == [0x07] * 8, "%s: clock attributes %s, expected 07h for all eight"
                      % (snap.name, " ".join("%02Xh" % a for a in attrs)))
        under_command(checks, snap, pc.programs[len(first) + 2 + i].command)
        checks.expect(snap.vector == snap.vector_start, "%s: vector 08h changed during the wait" % snap.name)
        if clock is not None:
            checks.expect(snap.vector[0] == clock.psp + 0x10,
                          "%s: vector 08h %04X:%04X, not into CLOCK's code at %04X"
                          % ((snap.name,) + snap.vector + (clock.psp + 0x10,)))
            checks.expect((snap.vector_block_owner, snap.vector_block_paragraphs) == (clock.psp, clock.block),
                          "%s: the block that holds vector 08h's segment is %04X's of %d paragraphs, "
                          "not CLOCK's %04X of %d" % (snap.name, snap.vector_block_owner,
                                                      snap.vector_block_paragraphs, clock.psp, clock.block))
            end = pc.ends.get(len(first) + 2 + i)
            checks.expect(end is not None and end.psp > clock.psp + clock.block,
                          "%s: loaded at %s, not above CLOCK's block %04X to %04X"
                          % (snap.name, "%04X" % end.psp if end else "?", clock.psp, clock.psp + clock.block))
    if None not in after:
        checks.expect(after[0].text(column, row, 8) != after[1].text(column, row, 8),
                      "the clock did not move between the two snapshots")
    if checks.failures:
        checks.show(before)
    return checks.finish(pc)


def test_bad_parameter(pc, tools):
    """Refused with the parameter's message on the line under the command,
    exit code 1, vector 08h untouched, no clock drawn, and its memory given
    back: the next program loads where CLOCK did."""
    checks = judge.Checks("bad-parameter", pc)
    programs = []
    for i, (words, _) in enumerate(judge.BAD_PARAMETERS):
        programs += [Program(tools.snap, "0 D:\\PRE%d.BIN" % i), Program(tools.clock, words),
                     Program(tools.snap, "40 D:\\POST%d.BIN" % i)]
    pc.run(programs)
    ran(checks, pc)
    for i, (words, number) in enumerate(judge.BAD_PARAMETERS):
        case = "CLOCK %r" % words
        pre, clock, post = (pc.ends.get(3 * i + k) for k in range(3))
        pre_snap = judge.loaded(checks, pc, "PRE%d.BIN" % i)
        post_snap = judge.loaded(checks, pc, "POST%d.BIN" % i)
        if None in (pre, clock, post, pre_snap, post_snap):
            continue
        failures = len(checks.failures)
        checks.expect((clock.how, clock.code) == ("exit", 1),
                      "%s: %s with exit code %d, expected an exit with 1" % (case, clock.how, clock.code))
        checks.expect(pre.psp == clock.psp == post.psp,
                      "%s: prefixes %04X, %04X, %04X before, of and after CLOCK: it kept memory"
                      % (case, pre.psp, clock.psp, post.psp))
        # The BIOS's font is code page 437's: the bytes are what counts.
        echo, next_echo = ("C:\\>" + pc.programs[3 * i + k].command for k in (1, 2))
        if screen_judges.message_under(checks, post_snap, case, echo, MESSAGES[number], code_page=None):
            rows = [r for r in range(1, post_snap.screen_rows + 1)
                    if post_snap.text(1, r, post_snap.columns).rstrip() in (echo, next_echo)]
            checks.expect(len(rows) == 2 and rows[1] == rows[0] + 2,
                          "%s: more than the message between CLOCK's command and the next" % case)
        checks.expect(not dosbox.find_clocks(post_snap),
                      "%s: a clock is drawn: %r" % (case, dosbox.find_clocks(post_snap)))
        checks.expect(post_snap.vector == pre_snap.vector_start,
                      "%s: vector 08h %04X:%04X after CLOCK, %04X:%04X before"
                      % ((case,) + post_snap.vector + pre_snap.vector_start))
        if len(checks.failures) > failures:
            checks.show(post_snap)
    return checks.finish(pc)


def test_hidden_cursor(pc, tools, hidden=(1, 26)):
    """A program that hides its cursor below the last row through the video
    BIOS finds it still there after five seconds of drawings."""
    checks = judge.Checks("hidden-cursor", pc)
    column, row = 73, 5
    pc.run([Program(tools.clock, "%d %d 1" % (column, row)),
            Program(tools.snap, "91 D:\\HIDDEN.BIN %d %d" % (hidden[0] - 1, hidden[1] - 1))])
    ran(checks, pc)
    snap = judge.loaded(checks, pc, "HIDDEN.BIN")
    if snap is not None:
        checks.show(snap)
        checks.expect(snap.cursor_start == hidden, "SNAP put the cursor at %s, not %s" % (snap.cursor_start, hidden))
        screen_judges.clock_in_time(checks, snap, column, row)
        checks.expect(snap.cursor == hidden, "after the clock drew the cursor is at %s, not hidden at %s"
                      % (snap.cursor, hidden))
    return checks.finish(pc)


def test_two_clocks(pc, tools, places=((60, 2), (70, 3))):
    """A second copy loads above the first and chains it: both stay resident
    with their whole blocks, each draws at its place in time, and vector 08h
    points into the second."""
    checks = judge.Checks("two-clocks", pc)
    with open(tools.clock, "rb") as f:
        exe = f.read()
    pc.run([Program(tools.clock, "%d %d 1" % place) for place in places] + [Program(tools.snap, "40 D:\\TWO.BIN")])
    ran(checks, pc)
    first, second = (clock_installed(checks, pc, i, exe) for i in range(2))
    snap = judge.loaded(checks, pc, "TWO.BIN")
    if snap is not None:
        checks.show(snap)
        for column, row in places:
            screen_judges.clock_in_time(checks, snap, column, row)
    if None not in (first, second, snap):
        checks.expect(second.psp > first.psp + first.block, "the second copy at %04X, inside the first's block "
                      "%04X to %04X" % (second.psp, first.psp, first.psp + first.block))
        checks.expect(snap.vector[0] == second.psp + 0x10, "vector 08h %04X:%04X, not into the second copy at %04X"
                      % (snap.vector + (second.psp + 0x10,)))
    return checks.finish(pc)


def test_beside(pc, tools, name, program, words, result, judge_result, judge_args=(), set_up=None,
                describe=None):
    """CLOCK installed, then a foreground program (after its set-up, which
    ends with exit code 0 when the BIOS has what it needs), judged by the
    result file it writes with its own judge; `words` name the clock's
    {column} and {row}. The clock stands where the DOSBox cases put it; the
    stand-in's echoed commands stay left of it."""
    checks = judge.Checks(name, pc)
    column, row = judge.FOREGROUND_CLOCK
    tool = getattr(tools, program)
    with open(tools.clock, "rb") as f:
        exe = f.read()
    first = [Program(tool, set_up)] if set_up else []
    pc.run(first + [Program(tools.clock, "%d %d 1" % (column, row)),
                    Program(tool, words.format(column=column, row=row)), Program(tools.snap, "0 D:\\SCREEN.BIN")])
    ran(checks, pc)
    if first:
        end = pc.ends.get(0)
        if not checks.expect(end is not None and end.code == 0,
                             "%s could not set up (%r): SeaVGABIOS lacks what it needs" % (first[0].command, end)):
            return checks.finish(pc)
    clock_installed(checks, pc, len(first), exe)
    data = judge.foreground_failures(checks, pc, result, judge_result, *judge_args)
    if checks.failures:
        if data is not None and describe is not None:
            print(describe(data))
        checks.show(pc.snapshot("SCREEN.BIN"))
    return checks.finish(pc)


def kept_screen(mode):
    """A screen kept by a mode set with bit 7 (83h, 87h) stays as it is under
    a clock started on it, and the clock draws in that mode's text memory."""
    return {"name": "kept-screen-%02Xh" % (mode | foreground.KEEP_FLAG), "program": "kept", "set_up": str(mode),
            "words": "%d {column} {row} 40" % mode, "result": "KEPT.BIN", "judge_result": foreground.judge_kept,
            "judge_args": (mode,)}


# NEST above CLOCK hands it every tick with interrupts enabled, and its
# INT 10h hook enables them and waits for ticks in each call inside the
# drawing, where SeaVGABIOS alone would hold them off: the machine lives,
# every tick is counted and handed on once, and no torn time shows. A hang
# ends when NEST's own heartbeat (its result file, every 18 ticks) stops,
# the file telling how far it got. Three ticks a call: the seven calls of a
# drawing outlast its one-second interval, so a second is counted during a
# drawing and drawings follow one another.
TICK_IN_TICK = {"name": "tick-in-tick", "program": "nest", "words": "{column} {row} 182 3", "result": "NEST.BIN",
                "judge_result": foreground.judge_nest, "describe": foreground.describe_nest}
# A program's index to the CRT controller, written a tick before its value,
# still selects the register when the value comes, over drawings.
CRTC_INDEX = {"name": "crtc-index", "program": "crtc", "words": "{column} {row} 91", "result": "CRTC.BIN",
              "judge_result": foreground.judge_crtc}


def textmode(tools, words):
    return (Program(tools.textmode, words),)


# Every case: its judge and the judge's options, the programs given by the
# tools the build made. ctest runs each under its name.
CASES = {
    "qemu.installed": (test_installed, lambda tools: {}),
    "qemu.bad_parameter": (test_bad_parameter, lambda tools: {}),
    "qemu.columns_40": (test_installed, lambda tools: {"first": textmode(tools, "40 25"), "screen_mode": 1,
                                                       "size": (40, 25), "column": 33}),
    "qemu.lines_50": (test_installed, lambda tools: {"first": textmode(tools, "80 50"), "size": (80, 50),
                                                     "column": 73, "row": 24}),
    "qemu.monochrome": (test_installed, lambda tools: {"mode": MONOCHROME_MODE}),
    "qemu.hidden_cursor": (test_hidden_cursor, lambda tools: {}),
    "qemu.two_clocks": (test_two_clocks, lambda tools: {}),
    "qemu.kept_screen_83h": (test_beside, lambda tools: kept_screen(3)),
    "qemu.kept_screen_87h": (test_beside, lambda tools: kept_screen(MONOCHROME_MODE)),
    "qemu.tick_in_tick": (test_beside, lambda tools: TICK_IN_TICK),
    "qemu.crtc_index": (test_beside, lambda tools: CRTC_INDEX),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true", help="print the names of the cases and stop")
    parser.add_argument("--standin", help="the DOS stand-in's boot image")
    parser.add_argument("--clock")
    parser.add_argument("--snap")
    parser.add_argument("--textmode", help="TEXTMODE.COM, for the cases in other text modes")
    for tool in ("kept", "nest", "crtc"):
        parser.add_argument("--" + tool, help="%s.COM, for its cases beside CLOCK" % tool.upper())
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    args = parser.parse_args()
    if args.list:
        print(";".join(CASES))
        return 0
    if not (args.case and args.standin and args.clock and args.snap):
        parser.error("a case, --standin, --clock and --snap are needed")
    test, options = CASES[args.case]
    with qemu_run.QemuPC(args.standin, keep=args.keep) as pc:
        return test(pc, args, **options(args))


if __name__ == "__main__":
    sys.exit(main())
