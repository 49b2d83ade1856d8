"""The result files of the foreground programs that run beside CLOCK
(KEPT.COM, NEST.COM, CRTC.COM) and their judges, the same for every
emulator: each judge gives the list of what is wrong, empty when nothing is.
The layouts are described at the top of each program's source."""

import struct

from tools.dosbox import snapshot

# This folder's programs, by the option that names each one's .COM (the
# build assembles them from the list in cmake/ForegroundPrograms.cmake).
PROGRAMS = {
    "textmode": "for the cases in other text modes",
    "kept": "for its cases beside CLOCK",
    "nest": "for its cases beside CLOCK",
    "crtc": "for its cases beside CLOCK",
}

KEEP_FLAG = 0x80
CLOCK_CHARS = 8

KEPT = struct.Struct("<4sBBBxHH8s8sIBB")
NEST = struct.Struct("<4sHHHHHBBIIHBBBBHH")
NEST_TIME = struct.Struct("<8sI")
CRTC = struct.Struct("<4sHHHHHHHHBBBBBB")
START_HIGH = 0x0C

# The BIOS calls that a drawing makes, as CLOCK makes them: each one waits
# for NEST's ticks, so a drawing lasts that many ticks more.
VIDEO_CALLS_PER_DRAWING = 7
# The fewest ticks between two counted seconds.
TICKS_PER_SECOND_LEAST = 18
SECONDS_PER_TICK = 65536 / snapshot.PIT_HZ


def text(raw):
    return raw.decode("cp866", "replace")


class Record:
    def __init__(self, layout, names, data, magic, what):
        if len(data) < layout.size:
            raise ValueError("%s: %d bytes, shorter than its %d" % (what, len(data), layout.size))
        values = layout.unpack_from(data)
        if values[0] != magic:
            raise ValueError("%s: not %s's file" % (what, magic.decode()))
        self.__dict__.update(zip(names, values[1:]))


def kept_record(data):
    return Record(KEPT, ["mode", "reported", "bda_mode", "waited", "changed", "clock", "other",
                         "ticks", "column", "row"], data, b"KEPT", "KEPT.BIN")


def judge_kept(data, mode, clock=True):
    """A screen kept by mode (3 or 7) with bit 7 set: the mode stays as it
    was set, the kept text stays whole, and the clock is in that mode's text
    memory and in time; without a clock, no time is drawn anywhere."""
    r = kept_record(data)
    failures = []
    kept_mode = mode | KEEP_FLAG
    if r.reported != kept_mode:
        failures.append("INT 10h function 0Fh reports mode %02Xh, not %02Xh as it was set: the mode was "
                        "set again" % (r.reported, kept_mode))
    if r.changed:
        failures.append("%d cells of the kept text are no longer as they were (the clock's 8 left out)"
                        % r.changed)
    segment = "B000h" if mode == 7 else "B800h"
    other = "B800h" if mode == 7 else "B000h"
    shown = text(r.clock)
    if not clock:
        if snapshot.CLOCK_PATTERN.fullmatch(shown):
            failures.append("(%d, %d) in %s shows a time, %r, with no clock installed"
                            % (r.column, r.row, segment, shown))
    elif snapshot.CLOCK_PATTERN.fullmatch(shown) is None:
        failures.append("(%d, %d) in %s shows %r, not HH:MM:SS" % (r.column, r.row, segment, shown))
    else:
        lag = snapshot.day_difference(snapshot.ticks_to_seconds(r.ticks), snapshot.seconds_of_clock(shown))
        if abs(lag) > 2:
            failures.append("the clock shows %s, the BIOS time is %s" % (shown, snapshot.clock_text(
                snapshot.ticks_to_seconds(r.ticks))))
    if snapshot.CLOCK_PATTERN.fullmatch(text(r.other)):
        failures.append("a time is drawn in %s too: %r" % (other, text(r.other)))
    return failures


def nest_record(data):
    r = Record(NEST, ["asked", "waits", "delivered", "in_video", "nested", "deepest", "state",
                      "ticks_hooked", "ticks_seen", "cursor_moved", "cursor_column", "cursor_row",
                      "column", "row", "times_count", "times_lost"], data, b"NEST", "NEST.BIN")
    r.times = [NEST_TIME.unpack_from(data, NEST.size + i * NEST_TIME.size) for i in range(r.times_count)]
    return r


def nest_lag_allowed(waits):
    """How far the clock may lag the BIOS time when NEST looks: the second
    it shows is a whole one, a drawing comes a tick after its second and the
    foreground sees it only when the drawing, made longer by the ticks that
    NEST's video BIOS hook waits for, has ended. A drawing that lasts as
    long as a second or longer has a second counted during it, once it is
    over; that one is shown by the next drawing, seen when that one ends."""
    drawing = VIDEO_CALLS_PER_DRAWING * waits
    drawings = 2 if drawing >= TICKS_PER_SECOND_LEAST else 1
    return 1 + (drawings * drawing + 2) * SECONDS_PER_TICK


def judge_nest(data, clock=True):
    """Ticks that came in during a tick: the machine lives to the end, every
    tick reached the BIOS once, the cursor stayed, and every time that the
    clock showed was whole and in time; without a clock, none was shown."""
    r = nest_record(data)
    failures = []
    if r.state == 0:
        return ["NEST did not finish: its heartbeat stopped after %d of %d ticks (hung or crashed)"
                % (r.delivered, r.asked)]
    if r.state != 1:
        failures.append("vector 08h or 10h was no longer NEST's when it ended")
    bios = (r.ticks_seen - r.ticks_hooked) & 0xFFFFFFFF
    if bios != r.delivered:
        failures.append("%d ticks came, the BIOS tick count went up by %d: not every tick was handed on once"
                        % (r.delivered, bios))
    if clock and r.in_video == 0:
        failures.append("no tick came while a video BIOS call waited inside a tick: the clock never drew, "
                        "so nothing was tried")
    if r.cursor_moved:
        failures.append("at %d of the looks the cursor was not back at column %d, row %d"
                        % (r.cursor_moved, r.cursor_column + 1, r.cursor_row + 1))
    if r.times_lost:
        failures.append("%d texts seen found no room in NEST.BIN" % r.times_lost)
    allowed = nest_lag_allowed(r.waits)
    clocks = 0
    previous = None
    for raw, ticks in r.times:
        shown = text(raw)
        bios_time = snapshot.clock_text(snapshot.ticks_to_seconds(ticks))
        if snapshot.CLOCK_PATTERN.fullmatch(shown) is None:
            # What stood there before the first drawing.
            if clocks:
                failures.append("(%d, %d) showed %r after a time had been drawn" % (r.column, r.row, shown))
            continue
        clocks += 1
        seconds = snapshot.seconds_of_clock(shown)
        lag = snapshot.day_difference(snapshot.ticks_to_seconds(ticks), seconds)
        if not -0.5 <= lag <= allowed:
            failures.append("the clock showed %s at BIOS time %s (%.2f s %s; from 0.5 s ahead to %.2f s "
                            "behind allowed)" % (shown, bios_time, abs(lag), "behind" if lag > 0 else "ahead",
                                                 allowed))
        if previous is not None:
            step = snapshot.day_difference(seconds, previous[1])
            # A whole drawing moves on by a second or, when drawings take
            # longer than a second and each leaves the next one due, by
            # two; a torn one by a minute or more, or back.
            if not 0 < step <= 3:
                failures.append("the clock went from %s to %s: a torn time" % (previous[0], shown))
        previous = (shown, seconds)
    if clock and clocks < 3:
        failures.append("only %d times drawn at (%d, %d) in %d ticks" % (clocks, r.column, r.row, r.delivered))
    if not clock and clocks:
        failures.append("%d times shown at (%d, %d) with no clock installed" % (clocks, r.column, r.row))
    return failures


def describe_nest(data):
    r = nest_record(data)
    lines = ["NEST.BIN: %d of %d ticks, %d of them while a video BIOS call waited, %d nested, deepest %d, "
             "BIOS ticks %d to %d" % (r.delivered, r.asked, r.in_video, r.nested, r.deepest,
                                       r.ticks_hooked, r.ticks_seen)]
    lines += ["  %r at BIOS time %s" % (text(raw), snapshot.clock_text(snapshot.ticks_to_seconds(t)))
              for raw, t in r.times]
    return "\n".join(lines)


def crtc_record(data):
    return Record(CRTC, ["asked", "done", "port", "cursor", "cursor_wrong", "start_wrong", "index_wrong",
                         "drawn", "first_start", "first_high", "first_low", "first_index", "column", "row"],
                  data, b"CRTC", "CRTC.BIN")


def judge_crtc(data, port=0x3D4, drawings=3, clock=True):
    """Every value written after index 0Ch reached register 0Ch, in rounds
    of which at least `drawings` had a drawing of the clock in their wait;
    without a clock, none had."""
    r = crtc_record(data)
    failures = []
    if r.done != r.asked:
        failures.append("%d of %d rounds done" % (r.done, r.asked))
    if r.port != port:
        failures.append("the index port at 40:63h is %03Xh, not %03Xh" % (r.port, port))
    if clock and r.drawn < drawings:
        failures.append("the clock was drawn in %d rounds' waits, at least %d needed to prove anything"
                        % (r.drawn, drawings))
    if not clock and r.drawn:
        failures.append("a time was drawn in %d rounds' waits with no clock installed" % r.drawn)
    if r.cursor_wrong or r.start_wrong:
        failures.append("in %d of %d rounds the value for register 0Ch went to a cursor register, and in %d "
                        "register 0Ch was wrong; the first: 0Ch %02Xh, 0Eh %02Xh, 0Fh %02Xh (expected %02Xh, "
                        "%02Xh), index %02Xh after the wait"
                        % (r.cursor_wrong, r.done, r.start_wrong, r.first_start, r.first_high, r.first_low,
                           r.cursor >> 8, r.cursor & 0xFF, r.first_index))
    if r.index_wrong:
        failures.append("in %d rounds the index port read back other than %02Xh after the wait"
                        % (r.index_wrong, START_HIGH))
    return failures
