#!/usr/bin/env python3
"""CLOCK.EXE on a real PC BIOS: QEMU's SeaBIOS and SeaVGABIOS, under the DOS
stand-in, judged by the files SNAP.COM and the other tools write: the cases
every emulator shares (tests/end_to_end/emulator_cases.py), with what the stand-in tells
of each program's end, and the cases of its own. --list names them all.

    test_qemu.py --standin STANDIN.IMG --clock CLOCK.EXE --snap SNAP.COM [--textmode TEXTMODE.COM]
                 [--kept KEPT.COM] [--nest NEST.COM] [--crtc CRTC.COM] [--keep] CASE
"""

import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tests.end_to_end import emulator_cases  # noqa: E402
from tests.end_to_end.emulator_cases import MONOCHROME_MODE, EmulatorCases, Run, Shell  # noqa: E402
from tools.dosbox import snapshot  # noqa: E402
from tests.end_to_end import judged_case  # noqa: E402
from tools.release import mz_resident  # noqa: E402
from tests.qemu import qemu_run  # noqa: E402
from tests.qemu.qemu_run import Program  # noqa: E402
from tests.end_to_end.screen_judges import clock_in_time  # noqa: E402


class QemuCases(EmulatorCases):
    """The steps as the stand-in's list of programs, with no shell: it skips
    Shell lines, echoes each command line as a prompt would, writes nothing
    but characters, and tells every program's end and exit code. Its BIOS
    font is code page 437's, and it has no code pages: messages are judged
    by their bytes. A guest that hangs ends when the stand-in's heartbeat
    stops, or when a program calls DOS no more while the timer runs
    (qemu_run.py's limits)."""

    NEEDS = EmulatorCases.NEEDS + ("standin",)
    ctest_prefix = "qemu"
    CODE_PAGE = None

    def setUp(self):
        super().setUp()
        self.machine = self.enterContext(qemu_run.QemuPC(self.options.standin, keep=self.options.keep))
        self.places = {}

    def start(self, steps, quiet=False, mode=3):
        """Runs the list; judges that it ran to its end: every program
        loaded and ended, and asked for nothing the stand-in lacks."""
        runs = [step for step in steps if not isinstance(step, Shell)]
        self.places = {run: i for i, run in enumerate(runs)}
        pc = self.machine
        pc.run([Program(self.tool(run.tool), run.words) for run in runs], mode=mode)
        self.expect(pc.stopped == "done", "the run did not finish: %s" % pc.stopped)
        self.expect(not pc.unsupported, "services the stand-in lacks were asked for: %s"
                    % ", ".join("INT %02Xh AX=%04Xh" % u for u in pc.unsupported))
        for i, p in enumerate(pc.programs):
            if i in pc.failed_loads:
                self.expect(False, "%s was not loaded: %s" % (p.command, pc.failed_loads[i]))
            elif pc.stopped == "done":
                self.expect(i in pc.ends, "%s never ended" % p.command)

    def end(self, run):
        return self.machine.ends.get(self.places[run])

    def exit_code(self, run):
        end = self.end(run)
        return None if end is None else end.code

    def judge_resident(self, run, exe):
        """Resident, keeping its whole block as DOS allocates it from the
        header; gives its end."""
        end = self.end(run)
        if end is None:
            return None
        paragraphs = mz_resident.resident_bytes(exe) // 16
        self.expect(end.how == "resident", "CLOCK: %s with exit code %d, expected to stay resident"
                    % (end.how, end.code))
        self.expect(end.keep == paragraphs and end.block == paragraphs,
                    "CLOCK asked to keep %d paragraphs and keeps %d; DOS gave it %d"
                    % (end.keep, end.block, paragraphs))
        return end

    def judge_installation(self, before, snaps, clock_run, column, row, textmode):
        """The BIOS time is the RTC's, vector 08h points into the block
        CLOCK keeps, and the next programs load above that block."""
        if before is not None:
            since_rtc = before.seconds_of_day() - snapshot.seconds_of_clock(qemu_run.RTC_BASE.strftime("%H:%M:%S"))
            self.expect(0 <= since_rtc <= 10, "the BIOS time %s at the start is not the RTC's %s"
                        % (snapshot.clock_text(before.seconds_of_day()), qemu_run.RTC_BASE.time()))
        clock = self.end(clock_run)
        if clock is None:
            return
        for i, snap in enumerate(snaps):
            if snap is None:
                continue
            self.expect(snap.vector[0] == clock.psp + 0x10, "%s: vector 08h %04X:%04X, not into CLOCK's code at "
                        "%04X" % ((snap.name,) + snap.vector + (clock.psp + 0x10,)))
            self.expect((snap.vector_block_owner, snap.vector_block_paragraphs) == (clock.psp, clock.block),
                        "%s: the block that holds vector 08h's segment is %04X's of %d paragraphs, not CLOCK's "
                        "%04X of %d" % (snap.name, snap.vector_block_owner, snap.vector_block_paragraphs,
                                        clock.psp, clock.block))
            end = self.machine.ends.get(self.places[clock_run] + 1 + i)
            self.expect(end is not None and end.psp > clock.psp + clock.block,
                        "%s: loaded at %s, not above CLOCK's block %04X to %04X"
                        % (snap.name, "%04X" % end.psp if end else "?", clock.psp, clock.psp + clock.block))

    def judge_rejection(self, index, steps, post, number, echo, message_ok):
        """An exit, its memory given back: the next program loads where
        CLOCK did; nothing but the message between CLOCK's command and the
        next."""
        pre, clock, after = (self.end(step) for step in steps[4 * index + 1:4 * index + 4])
        case = echo
        if None in (pre, clock, after):
            return
        self.expect(clock.how == "exit", "%s: %s, expected an exit" % (case, clock.how))
        self.expect(pre.psp == clock.psp == after.psp, "%s: prefixes %04X, %04X, %04X before, of and after "
                    "CLOCK: it kept memory" % (case, pre.psp, clock.psp, after.psp))
        if message_ok:
            next_echo = "C:\\>" + steps[4 * index + 3].command()
            rows = [r for r in range(1, post.screen_rows + 1)
                    if post.text(1, r, post.columns).rstrip() in (echo, next_echo)]
            self.expect(len(rows) == 2 and rows[1] == rows[0] + 2,
                        "%s: more than the message between CLOCK's command and the next" % case)

    def failure_details(self):
        return "--- QEMU's run:\n%s" % self.machine.log_tail()

    def test_installed(self):
        """Installed on the PC's own BIOS."""
        self.installed(video_mode=3)

    @judged_case.needs("textmode")
    def test_columns_40(self):
        self.installed(textmode="40 25", video_mode=1, size=(40, 25), column=33)

    @judged_case.needs("textmode")
    def test_lines_50(self):
        self.installed(textmode="80 50", video_mode=3, size=(80, 50), column=73, row=24)

    def test_monochrome(self):
        self.installed(video_mode=MONOCHROME_MODE, mode=MONOCHROME_MODE)

    def test_two_clocks(self, places=((60, 2), (70, 3))):
        """A second copy loads above the first and chains it: both stay
        resident with their whole blocks, each draws at its place in time,
        and vector 08h points into the second."""
        exe = self.clock_exe()
        clocks = [Run("clock", "%d %d 1" % place) for place in places]
        self.start(clocks + [Run("snap", r"40 D:\TWO.BIN")])
        first, second = (self.judge_resident(clock, exe) for clock in clocks)
        for clock in clocks:
            code = self.exit_code(clock)
            self.expect(code == 0, "%s: exit code %r, expected 0" % (clock.command(), code))
        snap = self.loaded("TWO.BIN")
        if snap is not None:
            self.show(snap)
            for column, row in places:
                clock_in_time(self, snap, column, row)
        if None not in (first, second, snap):
            self.expect(second.psp > first.psp + first.block, "the second copy at %04X, inside the first's block "
                        "%04X to %04X" % (second.psp, first.psp, first.psp + first.block))
            self.expect(snap.vector[0] == second.psp + 0x10, "vector 08h %04X:%04X, not into the second copy at "
                        "%04X" % (snap.vector + (second.psp + 0x10,)))


def main():
    parser = emulator_cases.options_parser()
    parser.add_argument("--standin", help="the DOS stand-in's boot image")
    return judged_case.main(sys.modules[__name__], parser)


if __name__ == "__main__":
    sys.exit(main())
