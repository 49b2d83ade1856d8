#!/usr/bin/env python3
"""CLOCK.EXE end to end in DOSBox and DOSBox-X, judged by the files SNAP.COM
writes. One case of the table below per run; --list names them all.

    test_clock.py --clock CLOCK.EXE --snap SNAP.COM [--hold HOLD.COM] [--textmode TEXTMODE.COM]
                  [--kept KEPT.COM] [--nest NEST.COM] [--crtc CRTC.COM] CASE
"""

import argparse
import os
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox"))
import dosbox_run as dosbox  # noqa: E402
import foreground  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from screen_judges import clock_in_time, message_under  # noqa: E402,F401

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import mz_resident  # noqa: E402
import xwd_to_png  # noqa: E402

from clock_messages import MESSAGES, PROCESSOR_MESSAGE  # noqa: E402


class Checks:
    def __init__(self, name, box):
        self.name = "%s in %s" % (name, box.engine) + (" as a %s" % box.cputype if box.cputype else "")
        self.failures = []
        self.shown = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)
        return ok

    def show(self, *snapshots):
        for s in snapshots:
            if s is not None and s not in self.shown:
                self.shown.append(s)

    def finish(self, box):
        print("%s: ran %.2f s" % (self.name, box.seconds or 0))
        if not self.failures:
            print("%s: passed" % self.name)
            return 0
        print("%s: FAILED" % self.name)
        for f in self.failures:
            print("  - " + f)
        for s in self.shown:
            print(s.render())
        print("--- %s's output:\n%s" % (box.engine, box.log_tail()))
        return 1


def loaded(checks, box, name):
    snap = box.snapshot(name)
    checks.expect(snap is not None, "%s was not written: the DOS commands did not get that far" % name)
    return snap


# Enough lines to scroll the screen under the clock, and what was drawn
# there off the top, even in 50 rows.
SCROLLING = ["ECHO scrolling %d" % n for n in range(27)]


def run_installation(checks, box, tools, install, first=(), between=(), last=(), extra_tools=()):
    """Runs first, a snapshot, the installing command, and two snapshots
    some seconds apart (between runs between them, last after them): a
    clock drawn once and then frozen falls behind DOS's time by the second
    one. Gives the snapshot before and the two after, having checked that
    the installation ended with exit code 0."""
    commands = list(first) + [r"SNAP 0 D:\BEFORE.BIN", install]
    commands += dosbox.errorlevel_lines(r"D:\RC.TXT", "RC")
    commands += [r"SNAP 40 D:\FIRST.BIN"] + list(between) + [r"SNAP 60 D:\SECOND.BIN"] + list(last)
    box.put(tools.clock, "CLOCK.EXE")
    box.put_tool(tools.snap)
    for tool in extra_tools:
        box.put_tool(tool)
    box.run(commands)
    before = loaded(checks, box, "BEFORE.BIN")
    snaps = [loaded(checks, box, "FIRST.BIN"), loaded(checks, box, "SECOND.BIN")]
    checks.show(*snaps)
    checks.expect(box.read_text("RC.TXT") == "0",
                  "exit code after installation: %r, expected 0" % box.read_text("RC.TXT"))
    return before, snaps


def test_installed(box, tools, mode=None, size=(80, 25), column=60, row=2):
    """Right at its place, and still there after the screen has scrolled
    under it. A mode command (TEXTMODE's) first clears the screen into that
    mode, of this size in columns and rows."""
    checks = Checks("installed" + (" after %s" % mode if mode else ""), box)
    before, snaps = run_installation(checks, box, tools, "CLOCK %d %d 1" % (column, row),
                                     first=[mode] if mode else [], between=SCROLLING,
                                     last=[r"ECHO ALIVE > D:\ALIVE.TXT"],
                                     extra_tools=[tools.textmode] if mode else [])
    checks.expect(box.read_text("ALIVE.TXT") == "ALIVE",
                  "the DOS prompt did not run the command after the snapshots (ALIVE.TXT: %r)"
                  % box.read_text("ALIVE.TXT"))

    if before is not None:
        checks.expect((before.columns, before.screen_rows) == size,
                      "the screen is %d x %d at CLOCK's start, not %d x %d"
                      % ((before.columns, before.screen_rows) + size))
        if box.engine == "dosbox":
            since_start = before.seconds_of_day() - dosbox.fake_start_seconds()
            checks.expect(0 <= since_start <= 120,
                          "DOSBox's time %s is not the faked start %s: faketime did not take"
                          % (dosbox.clock_text(before.seconds_of_day()), dosbox.FAKE_START))
        if mode is None:
            under_clock = set(before.attributes(column, row, 8))
            checks.expect(0x07 not in under_clock,
                          "the cells under the clock already have attribute 07h, so the colour check "
                          "below proves nothing: move the clock onto the emulator's coloured banner")

    for snap in snaps:
        if snap is None:
            continue
        where = snap.name
        if before is not None:
            checks.expect((snap.columns, snap.screen_rows) == (before.columns, before.screen_rows),
                          "%s: the screen is %d x %d, at CLOCK's start %d x %d"
                          % (where, snap.columns, snap.screen_rows, before.columns, before.screen_rows))
        clock_in_time(checks, snap, column, row)
        # A drawing that scrolls up stays on screen in the clock's column
        # until it leaves the top.
        others = [c for c in dosbox.find_clocks(snap) if c[:2] != (column, row)
                  and not (c[0] == column and c[1] < row)]
        checks.expect(not others, "%s: a time drawn elsewhere too: %r" % (where, others))
        # The DOS shells write in attribute 07h, so that is what stood
        # under the cursor when CLOCK started.
        attrs = snap.attributes(column, row, 8)
        checks.expect(attrs == [0x07] * 8,
                      "%s: clock attributes %s, expected 07h for all eight"
                      % (where, " ".join("%02Xh" % a for a in attrs)))

        # The cursor must stand where the prompt left it for SNAP: column 1 of
        # the row under the echoed command line, and stay there while the
        # clock draws during the wait.
        col0, row0 = snap.cursor_start
        echoed = snap.text(1, row0 - 1, snap.columns).rstrip() if row0 > 1 else ""
        command = "C:\\>SNAP %d D:\\%s" % (snap.asked, snap.name)
        checks.expect(col0 == 1 and echoed == command,
                      "%s: at SNAP's start the cursor was at %s, not under %r (row above: %r)"
                      % (where, snap.cursor_start, command, echoed))
        checks.expect(snap.cursor == snap.cursor_start,
                      "%s: cursor moved from %s to %s during the wait"
                      % (where, snap.cursor_start, snap.cursor))

        if before is not None:
            checks.expect(snap.vector != before.vector_start,
                          "%s: vector 08h still %04X:%04X, as before CLOCK" % ((where,) + snap.vector))
            checks.expect(snap.vector[0] < 0xA000,
                          "%s: vector 08h %04X:%04X does not point into conventional memory"
                          % ((where,) + snap.vector))
        checks.expect(snap.vector == snap.vector_start,
                      "%s: vector 08h changed during the wait" % where)

    if None not in snaps:
        checks.expect(snaps[0].text(column, row, 8) != snaps[1].text(column, row, 8),
                      "the clock did not move between the two snapshots")
    if checks.failures:
        checks.show(before)
    return checks.finish(box)


def test_hidden_cursor(box, tools, hidden=(1, 26)):
    """A program that hides its cursor off the screen (here on the row
    below the last) finds it still there after the clock has drawn. The wait
    of five seconds makes a clock that did not draw during it lag too far."""
    checks = Checks("hidden-cursor", box)
    column, row = 73, 5
    commands = ["CLOCK %d %d 1" % (column, row)]
    commands += [r"SNAP 91 D:\HIDDEN.BIN %d %d" % (hidden[0] - 1, hidden[1] - 1)]
    box.put(tools.clock, "CLOCK.EXE")
    box.put_tool(tools.snap)
    box.run(commands)
    snap = loaded(checks, box, "HIDDEN.BIN")
    if snap is None:
        return checks.finish(box)
    checks.show(snap)
    checks.expect(snap.cursor_start == hidden, "SNAP put the cursor at %s, not %s" % (snap.cursor_start, hidden))
    clock_in_time(checks, snap, column, row)
    checks.expect(snap.cursor == hidden, "after the clock drew the cursor is at %s, not hidden at %s"
                  % (snap.cursor, hidden))
    return checks.finish(box)


def dosbox_block_paragraphs(exe):
    """The block DOSBox and DOSBox-X give an MZ program: they count its last
    page of 512 bytes whole, where DOS counts the bytes the header gives."""
    _signature, _last_page, pages, _relocations, header_paragraphs, min_extra = struct.unpack_from("<2s5H", exe)
    return pages * 32 - header_paragraphs + min_extra + mz_resident.PREFIX_BYTES // 16


def test_loaded_high(box, tools):
    """LH puts the clock into upper memory: its block lies there and stays
    whole, the conventional memory free before it is free after it, and the
    clock draws and keeps time."""
    checks = Checks("loaded-high", box)
    column, row = 73, 1
    before, snaps = run_installation(checks, box, tools, "LH CLOCK %d %d 1" % (column, row))
    with open(tools.clock, "rb") as f:
        block = dosbox_block_paragraphs(f.read())
    for snap in snaps:
        if snap is None:
            continue
        where = snap.name
        segment = snap.vector[0]
        checks.expect(segment >= 0xA000, "%s: vector 08h %04X:%04X is not in upper memory" % ((where,) + snap.vector))
        checks.expect(snap.vector_block_owner != 0 and snap.vector_block_owner < segment,
                      "%s: no program's block holds vector 08h's segment %04X (owner %04X)"
                      % (where, segment, snap.vector_block_owner))
        checks.expect(snap.vector_block_paragraphs == block,
                      "%s: the clock keeps %d paragraphs, DOS gave it %d"
                      % (where, snap.vector_block_paragraphs, block))
        if before is not None:
            checks.expect(snap.free_paragraphs == before.free_paragraphs,
                          "%s: %d paragraphs of conventional memory free, %d before CLOCK"
                          % (where, snap.free_paragraphs, before.free_paragraphs))
        clock_in_time(checks, snap, column, row)
    if None not in snaps:
        checks.expect(snaps[0].text(column, row, 8) != snaps[1].text(column, row, 8),
                      "the clock did not move between the two snapshots")
    return checks.finish(box)


# Interval 0 where the interval is not the bad word: a clock installed by
# mistake would then draw on the very next tick.
BAD_PARAMETERS = [
    ("74 2 0", 1),
    ("0 25 0", 2),
    ("60 2 1.5", 3),
    ("", 1),
]


def test_bad_parameter(box, tools):
    checks = Checks("bad-parameter", box)
    commands = []
    for i, (words, _) in enumerate(BAD_PARAMETERS):
        commands += ["CLS", r"SNAP 0 D:\PRE%d.BIN" % i, ("CLOCK " + words).rstrip()]
        commands += dosbox.errorlevel_lines(r"D:\RC%d.TXT" % i, "L%d" % i)
        commands += [r"SNAP 40 D:\POST%d.BIN" % i]

    box.put(tools.clock, "CLOCK.EXE")
    box.put_tool(tools.snap)
    box.run(commands)
    for i, (words, number) in enumerate(BAD_PARAMETERS):
        case = "CLOCK %r" % words
        pre = loaded(checks, box, "PRE%d.BIN" % i)
        post = loaded(checks, box, "POST%d.BIN" % i)
        if pre is None or post is None:
            continue
        failures = len(checks.failures)
        rc = box.read_text("RC%d.TXT" % i)
        checks.expect(rc == "1", "%s: IF ERRORLEVEL saw %r, expected exit code 1" % (case, rc))
        message_under(checks, post, case, ("C:\\>CLOCK " + words).rstrip(), MESSAGES[number])
        all_rows = [post.row_bytes(r) for r in range(1, post.screen_rows + 1)]
        for n, message in MESSAGES.items():
            count = sum(r.rstrip(b" ") == message.encode("cp866") for r in all_rows)
            checks.expect(count == (n == number),
                          "%s: message %d is on screen %d times" % (case, n, count))

        checks.expect(not dosbox.find_clocks(post),
                      "%s: a clock is drawn: %r" % (case, dosbox.find_clocks(post)))
        checks.expect(post.vector == pre.vector_start,
                      "%s: vector 08h %04X:%04X after CLOCK, %04X:%04X before"
                      % ((case,) + post.vector + pre.vector_start))
        if len(checks.failures) > failures:
            checks.show(post)
    return checks.finish(box)


def test_old_processor(box, tools):
    """Turned away before anything is hooked: the timer goes on as the BIOS
    has it. Interval 0: a clock installed all the same would draw at once."""
    checks = Checks("old-processor", box)
    commands = [r"SNAP 0 D:\PRE.BIN", "CLOCK 60 2 0"]
    commands += dosbox.errorlevel_lines(r"D:\RC.TXT", "RC", exact=2)
    commands += [r"SNAP 40 D:\POST.BIN"]
    box.put(tools.clock, "CLOCK.EXE")
    box.put_tool(tools.snap)
    box.run(commands)
    pre, post = loaded(checks, box, "PRE.BIN"), loaded(checks, box, "POST.BIN")
    rc = box.read_text("RC.TXT")
    checks.expect(rc == "2", "IF ERRORLEVEL saw %r, expected exit code 2" % rc)
    if pre is None or post is None:
        return checks.finish(box)
    checks.show(post)
    message_under(checks, post, "CLOCK 60 2 0", "C:\\>CLOCK 60 2 0", PROCESSOR_MESSAGE)
    checks.expect(post.passed >= 40 and post.ticks - pre.ticks_start >= 40,
                  "the BIOS tick count went from %d to %d over a wait of 40 ticks"
                  % (pre.ticks_start, post.ticks))
    checks.expect(post.vector == pre.vector_start,
                  "vector 08h %04X:%04X after CLOCK, %04X:%04X before" % (post.vector + pre.vector_start))
    checks.expect(not dosbox.find_clocks(post), "a clock is drawn: %r" % dosbox.find_clocks(post))
    return checks.finish(box)


def test_code_page(box, tools):
    """Every session here, the run command's too, shows the messages in 866."""
    checks = Checks("code-page", box)
    box.put_tool(tools.snap)
    box.run([r"SNAP 0 D:\CP.BIN"])
    snap = loaded(checks, box, "CP.BIN")
    if snap is not None:
        checks.expect(snap.code_page == 866,
                      "DOS function 6601h answers code page %d, expected 866" % snap.code_page)
    return checks.finish(box)


# Cyrillic letters of message 1 that DOSBox's code page 866 font draws
# exactly like Latin ones, by their place in the message (its е is not one);
# in 437 these bytes are Ä, á and α.
LOOKALIKES = [(0, "O"), (5, "a"), (9, "p")]
CELL_WIDTH, CELL_HEIGHT = 8, 16


def cell_pixels(picture, column, row):
    _, _, rows = picture
    x, y = (column - 1) * CELL_WIDTH * 3, (row - 1) * CELL_HEIGHT
    return b"".join(r[x:x + CELL_WIDTH * 3] for r in rows[y:y + CELL_HEIGHT])


def test_window_message(box, tools):
    """What the window shows of message 1: Cyrillic letters, not code page 437's."""
    checks = Checks("window-message", box)
    reference = "".join(latin for _, latin in LOOKALIKES)
    # After CLS DOSBox's shell leaves row 1 empty: the message is on row 3,
    # the echoed reference on row 6.
    message_row, reference_row = 3, 6
    commands = ["CLS", "CLOCK 80 1 1", "ECHO " + reference, r"SNAP 0 D:\SNAP.BIN",
                "@HOLD 1 %d %s" % (reference_row, reference)]
    box.put(tools.clock, "CLOCK.EXE")
    box.put_tool(tools.snap)
    box.put_tool(tools.hold)
    xvfb, display = dosbox.start_xvfb(box.root)
    proc = None
    try:
        os.environ["DISPLAY"] = display
        started = time.monotonic()
        proc = box.start(commands, window=True, fake_time=True)
        held = box.wait_for(proc, "HELD.TXT", timeout=30)
        box.seconds = time.monotonic() - started
        if not checks.expect(held, "HOLD never saw %r on row %d" % (reference, reference_row)):
            return checks.finish(box)
        dump = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                              stdout=subprocess.PIPE, check=True).stdout
    finally:
        if proc is not None and proc.poll() is None:
            proc.terminate()
            proc.wait()
        xvfb.terminate()
        xvfb.wait()
    picture = xwd_to_png.pixels(dump)
    snap = loaded(checks, box, "SNAP.BIN")
    if snap is None:
        return checks.finish(box)
    checks.show(snap)
    message = MESSAGES[1].encode("cp866")
    rows = [r for r in range(1, snap.screen_rows + 1) if snap.row_bytes(r).rstrip(b" ") == message]
    if not checks.expect(rows == [message_row] and snap.text(1, reference_row, len(reference)) == reference,
                         "message 1 on rows %s, not row %d alone, or %r not on row %d"
                         % (rows, message_row, reference, reference_row)):
        return checks.finish(box)
    blank = cell_pixels(picture, 80, 1)
    for place, latin in LOOKALIKES:
        cyrillic = cell_pixels(picture, place + 1, message_row)
        drawn = cell_pixels(picture, reference.index(latin) + 1, reference_row)
        checks.expect(drawn != blank, "the window shows nothing at %r of the reference" % latin)
        checks.expect(cyrillic == drawn, "%r of the message is not drawn like %r: not code page 866's letter"
                      % (MESSAGES[1][place], latin))
    return checks.finish(box)


def quiet(lines):
    """Batch lines that the shell does not echo: a screen kept for a check
    must not scroll. Labels are never echoed, and take no @."""
    return [line if line.startswith(":") else "@" + line for line in lines]


# Where the foreground programs' cases put the clock: on a row the shell
# leaves alone, right of its echoed commands.
FOREGROUND_CLOCK = (61, 4)


def foreground_failures(checks, box, name, judge, *args):
    """Judges the result file of a foreground program; tells a file that
    was never written apart."""
    path = box.path(name)
    if not checks.expect(os.path.exists(path), "%s was not written: its program never got that far" % name):
        return None
    with open(path, "rb") as f:
        data = f.read()
    for failure in judge(data, *args):
        checks.expect(False, "%s: %s" % (name, failure))
    return data


def test_kept_screen(box, tools, mode=3):
    """A screen kept by a mode set with bit 7 (83h, 87h) stays as it is under
    a clock started on it, and the clock draws in that mode's text memory."""
    checks = Checks("kept-screen-%02Xh" % (mode | foreground.KEEP_FLAG), box)
    column, row = FOREGROUND_CLOCK
    commands = quiet(["D:", "KEPT %d" % mode] + dosbox.errorlevel_lines(r"D:\SETUP.TXT", "SU")
                     + [r"C:\CLOCK %d %d 1" % (column, row), "KEPT %d %d %d 40" % (mode, column, row),
                        r"SNAP 0 D:\SCREEN.BIN"])
    box.put(tools.clock, "CLOCK.EXE")
    for tool in (tools.snap, tools.kept):
        box.put_tool(tool)
    box.run(commands)
    if checks.expect(box.read_text("SETUP.TXT") == "0",
                     "KEPT could not set mode %d (exit code %r): the machine has no such mode"
                     % (mode, box.read_text("SETUP.TXT"))):
        foreground_failures(checks, box, "KEPT.BIN", foreground.judge_kept, mode)
    if checks.failures:
        checks.show(box.snapshot("SCREEN.BIN"))
    return checks.finish(box)


def test_tick_in_tick(box, tools, ticks=182, waits=3, timeout=15):
    """NEST above CLOCK hands it every tick with interrupts enabled, and its
    video BIOS hook waits for ticks inside the drawing, three a call, so
    that a drawing outlasts a second and a second is counted during it: the
    machine lives, every tick is counted and handed on once, and no torn
    time shows. A hang ends at the timeout, NEST's heartbeat telling how far
    it got."""
    checks = Checks("tick-in-tick", box)
    column, row = FOREGROUND_CLOCK
    commands = quiet(["D:", r"C:\CLOCK %d %d 1" % (column, row), "NEST %d %d %d %d" % (column, row, ticks, waits),
                      r"ECHO ALIVE > D:\ALIVE.TXT", r"SNAP 0 D:\SCREEN.BIN"])
    box.put(tools.clock, "CLOCK.EXE")
    for tool in (tools.snap, tools.nest):
        box.put_tool(tool)
    box.run(commands, timeout=timeout)
    data = foreground_failures(checks, box, "NEST.BIN", foreground.judge_nest)
    if data is not None and foreground.nest_record(data).state != 0:
        checks.expect(box.read_text("ALIVE.TXT") == "ALIVE", "the DOS prompt did not go on after NEST")
    if checks.failures:
        if data is not None:
            print(foreground.describe_nest(data))
        checks.show(box.snapshot("SCREEN.BIN"))
    return checks.finish(box)


def test_crtc_index(box, tools, rounds=91):
    """A program's index to the CRT controller, written a tick before its
    value, still selects the register when the value comes, over drawings."""
    checks = Checks("crtc-index", box)
    column, row = FOREGROUND_CLOCK
    commands = quiet(["D:", r"C:\CLOCK %d %d 1" % (column, row), "CRTC %d %d %d" % (column, row, rounds),
                      r"SNAP 0 D:\SCREEN.BIN"])
    box.put(tools.clock, "CLOCK.EXE")
    for tool in (tools.snap, tools.crtc):
        box.put_tool(tool)
    box.run(commands)
    foreground_failures(checks, box, "CRTC.BIN", foreground.judge_crtc)
    if checks.failures:
        checks.show(box.snapshot("SCREEN.BIN"))
    return checks.finish(box)


# Every case: its engine, its judge and the judge's options. ctest runs each
# under its name. The modes come from TEXTMODE, not from DOSBox-X's MODE: that
# one calls the video BIOS from the emulator's own code, where its WebAssembly
# build traps now and then (a third of the 50-row runs under heavy load), and
# not once from a DOS program.
CASES = {
    "dosbox.installed": ("dosbox", test_installed, {}),
    "dosbox.bad_parameter": ("dosbox", test_bad_parameter, {}),
    "dosbox.code_page": ("dosbox", test_code_page, {}),
    "dosbox.window_message": ("dosbox", test_window_message, {}),
    "dosbox.hidden_cursor": ("dosbox", test_hidden_cursor, {}),
    "dosbox.loaded_high": ("dosbox", test_loaded_high, {}),
    "dosbox.kept_screen_83h": ("dosbox", test_kept_screen, {"mode": 3}),
    "dosbox.kept_screen_87h": ("dosbox", test_kept_screen, {"mode": 7}),
    "dosbox.tick_in_tick": ("dosbox", test_tick_in_tick, {}),
    "dosbox.crtc_index": ("dosbox", test_crtc_index, {}),
    "DOSBoxX.installed_386": ("dosbox-x", test_installed, {"cputype": "386"}),
    "DOSBoxX.installed_pentium": ("dosbox-x", test_installed, {"cputype": "pentium"}),
    "DOSBoxX.bad_parameter": ("dosbox-x", test_bad_parameter, {}),
    "DOSBoxX.hidden_cursor": ("dosbox-x", test_hidden_cursor, {}),
    "DOSBoxX.loaded_high": ("dosbox-x", test_loaded_high, {}),
    "DOSBoxX.cpu_8086": ("dosbox-x", test_old_processor, {"cputype": "8086"}),
    "DOSBoxX.cpu_286": ("dosbox-x", test_old_processor, {"cputype": "286"}),
    "DOSBoxX.columns_40": ("dosbox-x", test_installed, {"mode": "TEXTMODE 40 25", "size": (40, 25), "column": 33}),
    "DOSBoxX.lines_50": ("dosbox-x", test_installed,
                         {"mode": "TEXTMODE 80 50", "size": (80, 50), "column": 73, "row": 24}),
    "DOSBoxX.kept_screen_83h": ("dosbox-x", test_kept_screen, {"mode": 3}),
    "DOSBoxX.kept_screen_87h": ("dosbox-x", test_kept_screen, {"mode": 7}),
    "DOSBoxX.tick_in_tick": ("dosbox-x", test_tick_in_tick, {"timeout": 40}),
    "DOSBoxX.crtc_index": ("dosbox-x", test_crtc_index, {}),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true", help="print the names of the cases and stop")
    parser.add_argument("--clock")
    parser.add_argument("--snap")
    parser.add_argument("--hold", help="HOLD.COM, for the window's case")
    parser.add_argument("--textmode", help="TEXTMODE.COM, for the cases in other text modes")
    for tool in ("kept", "nest", "crtc"):
        parser.add_argument("--" + tool, help="%s.COM, for its cases beside CLOCK" % tool.upper())
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    args = parser.parse_args()
    if args.list:
        print(";".join(CASES))
        return 0
    if not (args.case and args.clock and args.snap):
        parser.error("a case, --clock and --snap are needed")
    engine, judge, options = CASES[args.case]
    options = dict(options)
    with dosbox.DosBox(keep=args.keep, engine=engine, cputype=options.pop("cputype", None)) as box:
        try:
            return judge(box, args, **options)
        except dosbox.EmulatorCrashed as e:
            # Nothing to judge: the machine never got to the end.
            print("%s: FAILED: %s" % (args.case, e))
            return 1


if __name__ == "__main__":
    sys.exit(main())
