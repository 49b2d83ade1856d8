"""What every end-to-end layer judges on a text screen the same way, whoever
ran the DOS (DOSBox, DOSBox-X, QEMU, a browser): the clock showing the BIOS
time, and CLOCK's message under the command that got it. `checks` is
anything with expect(ok, what) (a JudgedCase)."""

import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tools.dosbox import snapshot  # noqa: E402


def clock_in_time(checks, snap, column, row):
    """Whether the clock at its place shows the BIOS time, within 2 s."""
    text = snap.text(column, row, 8)
    if not checks.expect(snapshot.CLOCK_PATTERN.fullmatch(text) is not None,
                         "%s: (%d, %d) shows %r, not HH:MM:SS" % (snap.name, column, row, text)):
        return
    lag = snapshot.day_difference(snap.seconds_of_day(), snapshot.seconds_of_clock(text))
    checks.expect(abs(lag) <= 2, "%s: clock shows %s, the BIOS time is %s (%.2f s apart, at most 2 allowed)"
                  % (snap.name, text, snapshot.clock_text(snap.seconds_of_day()), lag))


def message_under(checks, snap, case, echo, message, code_page=866):
    """Whether the row under the echoed command line is this message, in
    code page 866's bytes and with that code page active (unless None: a
    DOS with no code pages)."""
    rows = [r for r in range(1, snap.screen_rows + 1) if snap.text(1, r, snap.columns).rstrip() == echo]
    if not checks.expect(len(rows) == 1 and rows[0] < snap.screen_rows,
                         "%s: the echoed command line %r is not on screen once, above a row" % (case, echo)):
        return False
    if code_page is not None:
        checks.expect(snap.code_page == code_page,
                      "%s: code page %d active, expected %d" % (case, snap.code_page, code_page))
    return checks.expect(snap.row_bytes(rows[0] + 1) == message.encode("cp866").ljust(snap.columns),
                         "%s: the row under the command shows %r, expected %r"
                         % (case, snap.text(1, rows[0] + 1, snap.columns).rstrip(), message))
