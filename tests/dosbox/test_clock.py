#!/usr/bin/env python3
"""CLOCK.EXE end to end in DOSBox, judged by the files SNAP.COM writes.

    test_clock.py --clock CLOCK.EXE --snap SNAP.COM (installed | bad-parameter | code-page)
    test_clock.py --clock CLOCK.EXE --snap SNAP.COM --hold HOLD.COM window-message
"""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_run as dosbox  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xwd_to_png  # noqa: E402


class Checks:
    def __init__(self, name):
        self.name = name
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
        print("%s: DOSBox ran %.2f s" % (self.name, box.seconds))
        if not self.failures:
            print("%s: passed" % self.name)
            return 0
        print("%s: FAILED" % self.name)
        for f in self.failures:
            print("  - " + f)
        for s in self.shown:
            print(s.render())
        print("--- DOSBox's output:\n" + box.log_tail())
        return 1


def loaded(checks, box, name):
    snap = box.snapshot(name)
    checks.expect(snap is not None, "%s was not written: the DOS commands did not get that far" % name)
    return snap


def seconds_of(text):
    h, m, s = (int(x) for x in text.split(":"))
    return h * 3600 + m * 60 + s


def behind(bios_seconds, clock):
    """How far the clock's text lags the BIOS time of day, in seconds."""
    d = (bios_seconds - seconds_of(clock)) % dosbox.SECONDS_PER_DAY
    return d - dosbox.SECONDS_PER_DAY if d > dosbox.SECONDS_PER_DAY / 2 else d


def test_installed(clock_exe, snap_com):
    checks = Checks("installed")
    column, row = 60, 2
    commands = ["SNAP 0 BEFORE.BIN", "CLOCK %d %d 1" % (column, row)]
    commands += dosbox.errorlevel_lines("RC.TXT", "RC")
    # Two snapshots some seconds apart: a clock drawn once and then frozen
    # falls behind DOSBox's time by the second one.
    commands += ["SNAP 40 FIRST.BIN", "SNAP 60 SECOND.BIN", "ECHO ALIVE > ALIVE.TXT"]

    with dosbox.DosBox() as box:
        box.put(clock_exe, "CLOCK.EXE")
        box.put(snap_com, "SNAP.COM")
        box.run(commands)
        before = loaded(checks, box, "BEFORE.BIN")
        snaps = [loaded(checks, box, "FIRST.BIN"), loaded(checks, box, "SECOND.BIN")]
        checks.show(*snaps)

        checks.expect(box.read_text("RC.TXT") == "0",
                      "exit code after installation: %r, expected 0" % box.read_text("RC.TXT"))
        checks.expect(box.read_text("ALIVE.TXT") == "ALIVE",
                      "the DOS prompt did not run the command after the snapshots (ALIVE.TXT: %r)"
                      % box.read_text("ALIVE.TXT"))

        if before is not None:
            since_start = before.seconds_of_day() - dosbox.fake_start_seconds()
            checks.expect(0 <= since_start <= 120,
                          "DOSBox's time %s is not the faked start %s: faketime did not take"
                          % (dosbox.clock_text(before.seconds_of_day()), dosbox.FAKE_START))
            under_clock = set(before.attributes(column, row, 8))
            checks.expect(0x07 not in under_clock,
                          "the cells under the clock already have attribute 07h, so the colour check "
                          "below proves nothing: move the clock onto DOSBox's coloured banner")

        for snap in snaps:
            if snap is None:
                continue
            where = snap.name
            text = snap.text(column, row, 8)
            if checks.expect(dosbox.CLOCK_PATTERN.fullmatch(text) is not None,
                             "%s: (%d, %d) shows %r, not HH:MM:SS" % (where, column, row, text)):
                lag = behind(snap.seconds_of_day(), text)
                checks.expect(abs(lag) <= 2,
                              "%s: clock shows %s, DOSBox's time is %s (%.2f s apart, at most 2 allowed)"
                              % (where, text, dosbox.clock_text(snap.seconds_of_day()), lag))
            others = [c for c in dosbox.find_clocks(snap) if c[:2] != (column, row)]
            checks.expect(not others, "%s: a time drawn elsewhere too: %r" % (where, others))
            # DOSBox's shell writes in attribute 07h, so that is what stood
            # under the cursor when CLOCK started.
            attrs = snap.attributes(column, row, 8)
            checks.expect(attrs == [0x07] * 8,
                          "%s: clock attributes %s, expected 07h for all eight"
                          % (where, " ".join("%02Xh" % a for a in attrs)))

            # The cursor must stand where the prompt left it for SNAP: column 1 of
            # the row under the echoed command line, and stay there while the
            # clock draws during the wait.
            col0, row0 = snap.cursor_start
            echoed = snap.text(1, row0 - 1, 80).rstrip() if row0 > 1 else ""
            command = "C:\\>SNAP %d %s" % (snap.asked, snap.name)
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


MESSAGES = {
    1: "Ошибка параметра 1 (X)",
    2: "Ошибка параметра 2 (Y)",
    3: "Ошибка параметра 3 (интервал синхронизации часов в секундах)",
}

# Interval 0 where the interval is not the bad word: a clock installed by
# mistake would then draw on the very next tick.
BAD_PARAMETERS = [
    ("74 2 0", 1),
    ("0 25 0", 2),
    ("60 2 1.5", 3),
    ("", 1),
]


def test_bad_parameter(clock_exe, snap_com):
    checks = Checks("bad-parameter")
    commands = []
    for i, (words, _) in enumerate(BAD_PARAMETERS):
        commands += ["CLS", "SNAP 0 PRE%d.BIN" % i, ("CLOCK " + words).rstrip()]
        commands += dosbox.errorlevel_lines("RC%d.TXT" % i, "L%d" % i)
        commands += ["SNAP 40 POST%d.BIN" % i]

    with dosbox.DosBox() as box:
        box.put(clock_exe, "CLOCK.EXE")
        box.put(snap_com, "SNAP.COM")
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

            echo = ("C:\\>CLOCK " + words).rstrip()
            rows = [r for r in range(1, dosbox.ROWS + 1) if post.text(1, r, 80).rstrip() == echo]
            expected = MESSAGES[number].encode("cp866").ljust(dosbox.COLUMNS)
            if checks.expect(len(rows) == 1, "%s: the echoed command line %r is not on screen once"
                             % (case, echo)) and rows[0] < dosbox.ROWS:
                seen = post.row_bytes(rows[0] + 1)
                checks.expect(seen == expected,
                              "%s: the row under the command shows %r, expected message %d"
                              % (case, post.text(1, rows[0] + 1, 80).rstrip(), number))
            all_rows = [post.row_bytes(r) for r in range(1, dosbox.ROWS + 1)]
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


def test_code_page(clock_exe, snap_com):
    """Every session here, the run command's too, shows the messages in 866."""
    checks = Checks("code-page")
    with dosbox.DosBox() as box:
        box.put(snap_com, "SNAP.COM")
        box.run(["SNAP 0 CP.BIN"])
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


def test_window_message(clock_exe, snap_com, hold_com):
    """What the window shows of message 1: Cyrillic letters, not code page 437's."""
    checks = Checks("window-message")
    reference = "".join(latin for _, latin in LOOKALIKES)
    # After CLS DOSBox's shell leaves row 1 empty: the message is on row 3,
    # the echoed reference on row 6.
    message_row, reference_row = 3, 6
    commands = ["CLS", "CLOCK 80 1 1", "ECHO " + reference, "SNAP 0",
                "@HOLD 1 %d %s" % (reference_row, reference)]
    with dosbox.DosBox() as box:
        box.put(clock_exe, "CLOCK.EXE")
        box.put(snap_com, "SNAP.COM")
        box.put(hold_com, "HOLD.COM")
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
        rows = [r for r in range(1, dosbox.ROWS + 1) if snap.row_bytes(r).rstrip(b" ") == message]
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


TESTS = {"installed": test_installed, "bad-parameter": test_bad_parameter, "code-page": test_code_page,
         "window-message": test_window_message}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clock", required=True)
    parser.add_argument("--snap", required=True)
    parser.add_argument("--hold", help="HOLD.COM, for window-message")
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    if args.test == "window-message":
        return test_window_message(args.clock, args.snap, args.hold)
    return TESTS[args.test](args.clock, args.snap)


if __name__ == "__main__":
    sys.exit(main())
