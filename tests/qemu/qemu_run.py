#!/usr/bin/env python3
"""Runs a fixed list of DOS programs on QEMU's PC, with its own SeaBIOS and
SeaVGABIOS, under the DOS stand-in of standin.asm, and reads back what they
did: each program's end and exit code, and the files they wrote, which come
out of the debug port E9h in frames.

Used as a module by test_qemu.py, and from the command line:

    qemu_run.py --standin STANDIN.IMG [--mode M] [--show FILE] [--keep] PROGRAM [TAIL] [, PROGRAM [TAIL]]...
"""

import argparse
import datetime
import os
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tools.dosbox import dosbox_run as dosbox  # noqa: E402

QEMU = "qemu-system-i386"
SECTOR_BYTES = 512
FLOPPY_BYTES = 1474560
JOBS_HEADER = struct.Struct("<4sHBB8x")
JOB_ENTRY = struct.Struct("<16sB127sII8x")
TAIL_MAX = 126
FRAME_HEAD = struct.Struct("<ccH")
END_RECORD = struct.Struct("<BBHHH")
HOW = {0: "exit", 1: "resident"}
TICKS_PER_DAY = 0x1800B0

# Fixed so that runs are repeatable: the BIOS reads it from the RTC at boot.
RTC_BASE = datetime.datetime(2026, 1, 1, 12, 34, 56)
# Guest time from instruction counts, 2**7 ns each (a 486's pace), and no
# sleeping while the guest halts: time jumps to the next timer interrupt.
# The same program then takes the same ticks, and a wait of seconds takes
# milliseconds of the host's time.
ICOUNT = "shift=7,sleep=off"
# The stand-in beats once a second of guest time with the BIOS tick count,
# so a machine that is only slow keeps beating, and one whose timer stopped
# falls silent. A program that hangs with the timer running shows in guest
# time: the beats go on and the program calls DOS no more (the tools write
# their result files at least every few seconds). The last limit is for
# anything else.
SILENCE_LIMIT_S = 15
PROGRAM_SILENCE_TICKS = 12 * 18
TIME_LIMIT_S = 120
# isa-debug-exit ends QEMU with status (value << 1) | 1; the stand-in writes 0.
DONE_STATUS = 1


class Program:
    """One entry of the list: a file and its command tail as typed after
    its name (the tail DOS passes gets the space in front)."""

    def __init__(self, path, words="", name=None):
        self.path = path
        self.name = (name or os.path.basename(path)).upper()
        self.tail = (b" " + words.encode("cp866")) if words else b""
        if len(self.tail) > TAIL_MAX:
            raise ValueError("%s: a command tail of %d bytes, DOS takes %d" % (self.name, len(self.tail), TAIL_MAX))
        self.command = "%s%s" % (self.name.rsplit(".", 1)[0], self.tail.decode("cp866"))


def job_area(programs, mode):
    """The list and the files, as the stand-in reads them after its kernel."""
    table_bytes = JOBS_HEADER.size + JOB_ENTRY.size * len(programs)
    offset = (table_bytes + 15) // 16 * 16
    entries, files = [], []
    for p in programs:
        with open(p.path, "rb") as f:
            data = f.read()
        entries.append(JOB_ENTRY.pack(p.name.encode("ascii"), len(p.tail), p.tail, offset, len(data)))
        files.append(data + bytes(-len(data) % 16))
        offset += len(files[-1])
    sectors = (offset + SECTOR_BYTES - 1) // SECTOR_BYTES
    area = JOBS_HEADER.pack(b"JOBS", sectors, len(programs), mode) + b"".join(entries)
    area += bytes(-len(area) % 16) + b"".join(files)
    return area + bytes(sectors * SECTOR_BYTES - len(area))


def floppy_image(standin, programs, mode):
    with open(standin, "rb") as f:
        image = f.read()
    image += bytes(-len(image) % SECTOR_BYTES) + job_area(programs, mode)
    if len(image) > FLOPPY_BYTES:
        raise ValueError("%d bytes do not fit on a 1.44 MB floppy" % len(image))
    return image + bytes(FLOPPY_BYTES - len(image))


def frames(data, pos):
    """The whole frames in data from pos on, as (type, payload, position
    after it)."""
    while pos + FRAME_HEAD.size <= len(data):
        kind, _tag, length = FRAME_HEAD.unpack_from(data, pos)
        end = pos + FRAME_HEAD.size + length
        if end > len(data):
            return
        yield kind, data[pos + FRAME_HEAD.size:end], end
        pos = end


class ProgramEnd:
    def __init__(self, program, payload):
        self.program = program
        how, self.code, self.psp, self.keep, self.block = END_RECORD.unpack(payload)
        self.how = HOW.get(how, "ended %d" % how)

    def __repr__(self):
        return "%s: %s, exit code %d, prefix %04Xh, block %d paragraphs%s" % (
            self.program.command, self.how, self.code, self.psp, self.block,
            ", asked to keep %d" % self.keep if self.how == "resident" else "")


class QemuPC(dosbox.ScratchRun):
    """A scratch folder and one run of QEMU over a floppy made for it. Files
    that the programs wrote are kept in the folder under their names without
    drive or path; each program's end is in `ends`, by its place in the list.
    Quacks like dosbox_run.DosBox where the screen judges look."""

    engine = "QEMU"
    cputype = None

    def __init__(self, standin, keep=False):
        super().__init__("qemu-run-", keep)
        self.standin = standin
        self.files = os.path.join(self.root, "files")
        os.mkdir(self.files)
        self.log = []
        self.programs = []
        self.ends = {}
        self.started = []
        self.failed_loads = {}
        self.unsupported = []
        self.heartbeats = 0
        self.stopped = None

    def command(self, image, debug_file):
        return [QEMU, "-accel", "tcg", "-icount", ICOUNT,
                "-display", "none", "-nic", "none", "-vga", "std",
                "-serial", "none", "-parallel", "none", "-monitor", "none",
                "-no-reboot", "-m", "16",
                "-rtc", "base=%s,clock=vm" % RTC_BASE.strftime("%Y-%m-%dT%H:%M:%S"),
                "-drive", "file=%s,format=raw,if=floppy" % image, "-boot", "a",
                "-debugcon", "file:%s" % debug_file,
                "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]

    def run(self, programs, mode=3, time_limit=TIME_LIMIT_S, silence_limit=SILENCE_LIMIT_S,
            program_silence_ticks=PROGRAM_SILENCE_TICKS):
        """Boots, runs the programs in order and waits for QEMU to end; gives
        wall seconds. `stopped` says how it ended: "done" when the list ran
        to its end, else what went wrong."""
        if shutil.which(QEMU) is None:
            raise RuntimeError("%s is not installed: tools/install-deps.sh test installs it" % QEMU)
        self.programs = list(programs)
        image = os.path.join(self.root, "floppy.img")
        with open(image, "wb") as f:
            f.write(floppy_image(self.standin, self.programs, mode))
        debug_file = os.path.join(self.root, "e9.bin")
        open(debug_file, "wb").close()
        qemu_log = os.path.join(self.root, "qemu.log")
        start = time.monotonic()
        with open(qemu_log, "wb") as out:
            proc = subprocess.Popen(self.command(image, debug_file), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.STDOUT)
            heard, data, scanned = start, b"", 0
            program_heard = None        # tick count at the first beat after the program's last call
            with open(debug_file, "rb") as e9:
                while proc.poll() is None:
                    time.sleep(0.02)
                    now = time.monotonic()
                    grown = e9.read()
                    if grown:
                        heard, data = now, data + grown
                    for kind, payload, scanned in frames(data, scanned):
                        if kind != b"H":
                            program_heard = None
                            continue
                        ticks = struct.unpack("<I", payload)[0]
                        if program_heard is None:
                            program_heard = ticks
                        elif (ticks - program_heard) % TICKS_PER_DAY > program_silence_ticks:
                            self.stopped = ("the program called DOS no more for %d ticks while the timer ran: "
                                            "it hangs" % program_silence_ticks)
                    if self.stopped is None and now - heard > silence_limit:
                        self.stopped = "no heartbeat for %d s: the guest hangs" % silence_limit
                    elif self.stopped is None and now - start > time_limit:
                        self.stopped = "still beating after %d s, the limit: slow, or a program that never ends" \
                            % time_limit
                    if self.stopped:
                        proc.kill()
                        break
            proc.wait()
        self.seconds = time.monotonic() - start
        with open(debug_file, "rb") as f:
            done = self.read_frames(f.read())
        with open(qemu_log, "rb") as f:
            said = f.read().decode("utf-8", "replace").strip()
        if said:
            self.log.append("QEMU said: " + said)
        if self.stopped is None:
            if proc.returncode == DONE_STATUS and done:
                self.stopped = "done"
            elif proc.returncode == 0:
                self.stopped = "the guest reset the machine (a triple fault?)"
            else:
                self.stopped = "QEMU ended with status %d before the list was done" % proc.returncode
        self.log.append("stopped: %s, after %.2f s" % (self.stopped, self.seconds))
        return self.seconds

    def read_frames(self, data):
        """Fills the log, ends and files from the stand-in's frames; True
        when the last one says the list is done."""
        handles = {}
        pos, done = 0, False
        while pos < len(data):
            if pos + FRAME_HEAD.size > len(data):
                self.log.append("a frame cut short at byte %d: %r" % (pos, data[pos:]))
                break
            kind, tag, length = FRAME_HEAD.unpack_from(data, pos)
            payload = data[pos + FRAME_HEAD.size:pos + FRAME_HEAD.size + length]
            pos += FRAME_HEAD.size + length
            if len(payload) != length:
                self.log.append("frame %r cut short: %d of %d bytes" % (kind, len(payload), length))
                break
            tag = tag[0]
            program = self.programs[tag] if tag < len(self.programs) else None
            if kind == b"H":
                ticks = struct.unpack("<I", payload)[0]
                line = "heartbeat %d: tick count %d, %s running" % (
                    self.heartbeats + 1, ticks, program.command if program else "nothing")
                # One line for a run of them.
                if self.log and self.log[-1].startswith("heartbeat "):
                    self.log[-1] = line
                else:
                    self.log.append(line)
                self.heartbeats += 1
                continue
            if kind == b"T":
                # One line of a program's calls of DOS.
                call = "%02Xh" % tag
                if self.log and self.log[-1].startswith("INT 21h "):
                    self.log[-1] += " " + call
                else:
                    self.log.append("INT 21h " + call)
                continue
            if kind == b"B":
                self.log.append("booted")
            elif kind == b"S":
                self.started.append(tag)
                self.log.append("started %s" % program.command)
            elif kind == b"X":
                self.ends[tag] = ProgramEnd(program, payload)
                self.log.append("ended %r" % self.ends[tag])
            elif kind == b"F":
                self.failed_loads[tag] = payload.decode("ascii", "replace")
                self.log.append("not loaded %s: %s" % (program.command, self.failed_loads[tag]))
            elif kind == b"U":
                ax = struct.unpack("<H", payload)[0]
                self.unsupported.append((tag, ax))
                self.log.append("unsupported: INT %02Xh with AX=%04Xh" % (tag, ax))
            elif kind == b"O":
                name = payload.decode("cp866").upper().replace("/", "\\").rsplit("\\", 1)[-1].split(":")[-1]
                handles[tag] = name
                with open(os.path.join(self.files, name), "wb"):
                    pass
                self.log.append("created %s as handle %d" % (payload.decode("cp866"), tag))
            elif kind == b"W":
                with open(os.path.join(self.files, handles[tag]), "ab") as f:
                    f.write(payload)
                self.log.append("wrote %d bytes to %s" % (length, handles[tag]))
            elif kind == b"C":
                self.log.append("closed %s" % handles.pop(tag))
            elif kind == b"D":
                self.log.append("list done")
                done = True
            else:
                self.log.append("not a frame at byte %d: %r" % (pos - FRAME_HEAD.size - length, kind))
                break
        return done

    def path(self, name):
        return os.path.join(self.files, name.upper().rsplit("\\", 1)[-1])

    def log_tail(self, lines=15):
        return "\n".join(self.log[-lines:]) or "(nothing)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--standin", required=True, help="the stand-in's image, from the build")
    parser.add_argument("--mode", type=lambda s: int(s, 0), default=3, help="video mode set before the first program")
    parser.add_argument("--show", help="SNAP.COM file to print as UTF-8 text after the run")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("programs", nargs="+", help="file and its words; a lone comma starts the next")
    args = parser.parse_args()
    programs, words = [], []
    for word in args.programs + [","]:
        if word != ",":
            words.append(word)
        elif words:
            programs.append(Program(words[0], " ".join(words[1:])))
            words = []
    with QemuPC(args.standin, keep=args.keep) as pc:
        pc.run(programs, mode=args.mode)
        print("\n".join(pc.log))
        if args.show:
            snap = pc.snapshot(args.show)
            if snap is None:
                print("no %s was written" % args.show, file=sys.stderr)
                return 1
            print(snap.render())
    return 0 if pc.stopped == "done" else 1


if __name__ == "__main__":
    sys.exit(main())
