#!/usr/bin/env python3
"""CLOCK.EXE end to end in DOSBox (dosbox.*) and DOSBox-X (DOSBoxX.*), judged
by the files SNAP.COM and the foreground programs write: the cases every
emulator shares (tests/end_to_end/emulator_cases.py) and the DOSBox family's own.
--list names them all.

    test_clock.py --clock CLOCK.EXE --snap SNAP.COM [--hold HOLD.COM] [--textmode TEXTMODE.COM]
                  [--kept KEPT.COM] [--nest NEST.COM] [--crtc CRTC.COM] [--keep] CASE
"""

import os
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tests.end_to_end import emulator_cases  # noqa: E402
from tests.end_to_end.emulator_cases import EmulatorCases, Run, Shell  # noqa: E402
from tools.dosbox import dosbox_run as dosbox  # noqa: E402
from tools.dosbox import snapshot  # noqa: E402
from tests.end_to_end import judged_case  # noqa: E402
from tools.release import mz_resident  # noqa: E402
from tools.dosbox import xwd_to_png  # noqa: E402
from tests.tables.clock_messages import MESSAGES, PROCESSOR_MESSAGE  # noqa: E402
from tests.end_to_end.screen_judges import clock_in_time, message_under  # noqa: E402

# Enough lines to scroll the screen under the clock, and what was drawn
# there off the top, even in 50 rows.
SCROLLING = ["ECHO scrolling %d" % n for n in range(27)]


def unechoed(lines):
    """Batch lines that the shell does not echo: a screen kept for a check
    must not scroll. Labels are never echoed, and take no @."""
    return [line if line.startswith(":") else "@" + line for line in lines]


def dosbox_block_paragraphs(exe):
    """The block DOSBox and DOSBox-X give an MZ program: they count its last
    page of 512 bytes whole, where DOS counts the bytes the header gives."""
    _signature, _last_page, pages, _relocations, header_paragraphs, min_extra = struct.unpack_from("<2s5H", exe)
    return pages * 32 - header_paragraphs + min_extra + mz_resident.PREFIX_BYTES // 16


class DosBoxMachine(EmulatorCases):
    """The steps as a batch of the DOS shell's: CLOCK on C:, the tools on D:
    (on the PATH), an exit code asked for written to a file by IF
    ERRORLEVEL. Quiet: from D:, nothing echoed."""

    engine = None
    cputype = None
    BETWEEN_SNAPSHOTS = SCROLLING
    AFTER_SNAPSHOTS = [r"ECHO ALIVE > D:\ALIVE.TXT"]

    def setUp(self):
        super().setUp()
        self.box = None
        self.codes = {}

    @property
    def machine(self):
        if self.box is None:
            self.box = self.enterContext(dosbox.DosBox(keep=self.options.keep, engine=self.engine,
                                                       cputype=self.cputype))
        return self.box

    def start(self, steps, quiet=False, timeout=30):
        box = self.machine
        box.put(self.options.clock, "CLOCK.EXE")
        lines = ["D:"] if quiet else []
        for i, step in enumerate(steps):
            if isinstance(step, Shell):
                lines += step.lines
                continue
            if step.tool != "clock":
                box.put_tool(self.tool(step.tool))
            lines.append(step.command("C:\\" if quiet and step.tool == "clock" else ""))
            if step.code:
                self.codes[step] = r"D:\RC%d.TXT" % i
                lines += dosbox.errorlevel_lines(self.codes[step], "R%d" % i, exact=int(step.code))
        self.run_lines(unechoed(lines) if quiet else lines, timeout=timeout)

    def run_lines(self, lines, **run):
        try:
            self.machine.run(lines, **run)
            return
        except dosbox.EmulatorCrashed as e:
            crashed = str(e)
        # Nothing to judge: the machine never got to the end.
        self.fail(crashed)

    def exit_code(self, run):
        told = self.machine.read_text(self.codes[run])
        return told if told is None or told.endswith("+") else int(told)

    def judge_installation(self, before, snaps, clock, column, row, textmode):
        alive = self.machine.read_text("ALIVE.TXT")
        self.expect(alive == "ALIVE", "the DOS prompt did not run the command after the snapshots (ALIVE.TXT: %r)"
                    % alive)
        if before is None:
            return
        if self.engine == "dosbox":
            since_start = before.seconds_of_day() - dosbox.fake_start_seconds()
            self.expect(0 <= since_start <= 120, "DOSBox's time %s is not the faked start %s: faketime did not take"
                        % (snapshot.clock_text(before.seconds_of_day()), dosbox.FAKE_START))
        if textmode is None:
            self.expect(0x07 not in set(before.attributes(column, row, 8)),
                        "the cells under the clock already have attribute 07h, so the colour check proves "
                        "nothing: move the clock onto the emulator's coloured banner")
        for snap in filter(None, snaps):
            self.expect(snap.vector != before.vector_start,
                        "%s: vector 08h still %04X:%04X, as before CLOCK" % ((snap.name,) + snap.vector))
            self.expect(snap.vector[0] < 0xA000, "%s: vector 08h %04X:%04X does not point into conventional "
                        "memory" % ((snap.name,) + snap.vector))

    def judge_rejection(self, index, steps, post, number, echo, message_ok):
        all_rows = [post.row_bytes(r) for r in range(1, post.screen_rows + 1)]
        for n, message in MESSAGES.items():
            count = sum(r.rstrip(b" ") == message.encode("cp866") for r in all_rows)
            self.expect(count == (n == number), "%s: message %d is on screen %d times" % (echo, n, count))

    def failure_details(self):
        if self.box is None:
            return ""
        return "ran %.2f s\n--- %s's output:\n%s" % (self.box.seconds or 0, self.engine, self.box.log_tail())

    def test_loaded_high(self):
        """LH puts the clock into upper memory: its block lies there and
        stays whole, the conventional memory free before it is free after
        it, and the clock draws and keeps time."""
        column, row = 73, 1
        clock = Run("clock", "%d %d 1" % (column, row), code=True, via="LH")
        self.start([Run("snap", r"0 D:\BEFORE.BIN"), clock, Run("snap", r"40 D:\FIRST.BIN"),
                    Run("snap", r"60 D:\SECOND.BIN")])
        code = self.exit_code(clock)
        self.expect(code == 0, "exit code after installation: %r, expected 0" % code)
        before = self.loaded("BEFORE.BIN")
        snaps = [self.loaded("FIRST.BIN"), self.loaded("SECOND.BIN")]
        self.show(*snaps)
        block = dosbox_block_paragraphs(self.clock_exe())
        for snap in filter(None, snaps):
            where, segment = snap.name, snap.vector[0]
            self.expect(segment >= 0xA000, "%s: vector 08h %04X:%04X is not in upper memory"
                        % ((where,) + snap.vector))
            self.expect(snap.vector_block_owner != 0 and snap.vector_block_owner < segment,
                        "%s: no program's block holds vector 08h's segment %04X (owner %04X)"
                        % (where, segment, snap.vector_block_owner))
            self.expect(snap.vector_block_paragraphs == block, "%s: the clock keeps %d paragraphs, DOS gave it %d"
                        % (where, snap.vector_block_paragraphs, block))
            if before is not None:
                self.expect(snap.free_paragraphs == before.free_paragraphs,
                            "%s: %d paragraphs of conventional memory free, %d before CLOCK"
                            % (where, snap.free_paragraphs, before.free_paragraphs))
            clock_in_time(self, snap, column, row)
        if None not in snaps:
            self.expect(snaps[0].text(column, row, 8) != snaps[1].text(column, row, 8),
                        "the clock did not move between the two snapshots")


# Cyrillic letters of message 1 that DOSBox's code page 866 font draws
# exactly like Latin ones, by their place in the message (its е is not one);
# in 437 these bytes are Ä, á and α.
LOOKALIKES = [(0, "O"), (5, "a"), (9, "p")]
CELL_WIDTH, CELL_HEIGHT = 8, 16


def cell_pixels(picture, column, row):
    _, _, rows = picture
    x, y = (column - 1) * CELL_WIDTH * 3, (row - 1) * CELL_HEIGHT
    return b"".join(r[x:x + CELL_WIDTH * 3] for r in rows[y:y + CELL_HEIGHT])


class DosBoxCases(DosBoxMachine):
    """Debian's DOSBox, in faked time ten times as fast."""

    ctest_prefix = "dosbox"
    engine = "dosbox"
    TICK_IN_TICK_MACHINE = {"timeout": 15}

    def test_installed(self):
        """Right at its place, and still there after the screen has
        scrolled under it."""
        self.installed()

    def test_code_page(self):
        """Every session here, the run command's too, shows the messages in 866."""
        self.start([Run("snap", r"0 D:\CP.BIN")])
        snap = self.loaded("CP.BIN")
        if snap is not None:
            self.expect(snap.code_page == 866, "DOS function 6601h answers code page %d, expected 866"
                        % snap.code_page)

    @judged_case.needs("hold")
    def test_window_message(self):
        """What the window shows of message 1: Cyrillic letters, not code page 437's."""
        box = self.machine
        reference = "".join(latin for _, latin in LOOKALIKES)
        # After CLS DOSBox's shell leaves row 1 empty: the message is on
        # row 3, the echoed reference on row 6.
        message_row, reference_row = 3, 6
        commands = ["CLS", "CLOCK 80 1 1", "ECHO " + reference, r"SNAP 0 D:\SNAP.BIN",
                    "@HOLD 1 %d %s" % (reference_row, reference)]
        box.put(self.options.clock, "CLOCK.EXE")
        box.put_tool(self.options.snap)
        box.put_tool(self.options.hold)
        xvfb, display = dosbox.start_xvfb(box.root)
        proc = None
        try:
            os.environ["DISPLAY"] = display
            started = time.monotonic()
            proc = box.start(commands, window=True, fake_time=True)
            held = box.wait_for(proc, "HELD.TXT", timeout=30)
            box.seconds = time.monotonic() - started
            if not self.expect(held, "HOLD never saw %r on row %d" % (reference, reference_row)):
                return
            dump = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                                  stdout=subprocess.PIPE, check=True).stdout
        finally:
            if proc is not None and proc.poll() is None:
                proc.terminate()
                proc.wait()
            xvfb.terminate()
            xvfb.wait()
        picture = xwd_to_png.pixels(dump)
        snap = self.loaded("SNAP.BIN")
        if snap is None:
            return
        self.show(snap)
        message = MESSAGES[1].encode("cp866")
        rows = [r for r in range(1, snap.screen_rows + 1) if snap.row_bytes(r).rstrip(b" ") == message]
        if not self.expect(rows == [message_row] and snap.text(1, reference_row, len(reference)) == reference,
                           "message 1 on rows %s, not row %d alone, or %r not on row %d"
                           % (rows, message_row, reference, reference_row)):
            return
        blank = cell_pixels(picture, 80, 1)
        for place, latin in LOOKALIKES:
            cyrillic = cell_pixels(picture, place + 1, message_row)
            drawn = cell_pixels(picture, reference.index(latin) + 1, reference_row)
            self.expect(drawn != blank, "the window shows nothing at %r of the reference" % latin)
            self.expect(cyrillic == drawn, "%r of the message is not drawn like %r: not code page 866's letter"
                        % (MESSAGES[1][place], latin))


class DosBoxXCases(DosBoxMachine):
    """DOSBox-X in WebAssembly under Node, in real time, on the processors
    it plays. The modes come from TEXTMODE, not from DOSBox-X's MODE: that
    one calls the video BIOS from the emulator's own code, where its
    WebAssembly build traps now and then (a third of the 50-row runs under
    heavy load), and not once from a DOS program."""

    NEEDS = DosBoxMachine.NEEDS + ("emulators",)
    ctest_prefix = "DOSBoxX"
    engine = "dosbox-x"
    TICK_IN_TICK_MACHINE = {"timeout": 40}

    def test_installed_386(self):
        self.cputype = "386"
        self.installed()

    def test_installed_pentium(self):
        self.cputype = "pentium"
        self.installed()

    @judged_case.needs("textmode")
    def test_columns_40(self):
        self.installed(textmode="40 25", size=(40, 25), column=33)

    @judged_case.needs("textmode")
    def test_lines_50(self):
        self.installed(textmode="80 50", size=(80, 50), column=73, row=24)

    def old_processor(self, cputype):
        """Turned away before anything is hooked: the timer goes on as the
        BIOS has it. Interval 0: a clock installed all the same would draw
        at once."""
        self.cputype = cputype
        clock = Run("clock", "60 2 0", code=2)
        self.start([Run("snap", r"0 D:\PRE.BIN"), clock, Run("snap", r"40 D:\POST.BIN")])
        pre, post = self.loaded("PRE.BIN"), self.loaded("POST.BIN")
        code = self.exit_code(clock)
        self.expect(code == 2, "exit code %r, expected 2" % code)
        if pre is None or post is None:
            return
        self.show(post)
        message_under(self, post, "CLOCK 60 2 0", "C:\\>CLOCK 60 2 0", PROCESSOR_MESSAGE)
        self.expect(post.passed >= 40 and post.ticks - pre.ticks_start >= 40,
                    "the BIOS tick count went from %d to %d over a wait of 40 ticks" % (pre.ticks_start, post.ticks))
        self.expect(post.vector == pre.vector_start,
                    "vector 08h %04X:%04X after CLOCK, %04X:%04X before" % (post.vector + pre.vector_start))
        self.expect(not snapshot.find_clocks(post), "a clock is drawn: %r" % snapshot.find_clocks(post))

    def test_cpu_8086(self):
        self.old_processor("8086")

    def test_cpu_286(self):
        self.old_processor("286")


def main():
    parser = emulator_cases.options_parser()
    parser.add_argument("--hold", help="HOLD.COM, for the window's case")
    return judged_case.main(sys.modules[__name__], parser)


if __name__ == "__main__":
    sys.exit(main())
